// Every accepted connection gets a thread of its own at once, with no upper
// limit; a thread that has finished its connection waits a little for the
// next one, since starting and ending threads costs more than serving health.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include <boost/asio/ip/tcp.hpp>

#include "web/http_connection.hpp"

namespace quellmar::web {

inline constexpr auto IDLE_THREAD_WAIT = std::chrono::seconds(10);

class ConnectionThreads {
public:
    // The handler must outlive every thread: both live as long as the process.
    explicit ConnectionThreads(ConnectionHandler& handler) : handler_(handler) {}

    // Hands the socket to a waiting thread, or starts a new one. A thread
    // that cannot be started drops this one connection.
    void serve(boost::asio::ip::tcp::socket socket);

private:
    void run() noexcept;

    ConnectionHandler& handler_;
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<boost::asio::ip::tcp::socket> pending_;  // guarded by lock_
    std::size_t waiting_ = 0;                           // threads waiting for a socket, guarded by lock_
};

}  // namespace quellmar::web
