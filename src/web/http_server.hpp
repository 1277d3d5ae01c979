// A listening socket on 127.0.0.1 and its accept loop: one detached thread per
// connection, and a wake-up every 0.25 s to notice a request to stop.
#pragma once

#include <atomic>
#include <chrono>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "web/http_connection.hpp"

namespace quellmar::web {

inline constexpr auto ACCEPT_WAKE_INTERVAL = std::chrono::milliseconds(250);

class HttpListener {
public:
    // Binds 127.0.0.1:port; fails with the system's error (port in use, refused).
    explicit HttpListener(int port);

    // Serves until `stop` becomes true. The handler must outlive every
    // connection thread, so it lives as long as the process.
    void serve(const std::atomic<bool>& stop, ConnectionHandler& handler);
    void close() noexcept;
    // The bound port (useful when bound to port 0).
    int port() const;

private:
    boost::asio::io_context context_;
    boost::asio::ip::tcp::acceptor acceptor_;
};

}  // namespace quellmar::web
