/*
 * Hands accepted sockets to worker threads through a queue guarded by lock_. serve queues a socket
 * and either wakes an idle worker or starts a new detached one. run takes sockets until none
 * arrives for IDLE_THREAD_WAIT.
 */
#include "web/connection_threads.hpp"

#include <system_error>
#include <thread>

namespace quellmar::web {

void ConnectionThreads::serve(boost::asio::ip::tcp::socket socket) {
    std::unique_lock guard(lock_);
    pending_.push_back(std::move(socket));
    // With one thread waiting and this socket the only one queued, that thread is woken. With two
    // sockets queued and one waiting thread, a new thread is started.
    if (waiting_ >= pending_.size()) {
        ready_.notify_one();
        return;
    }
    try {
        std::thread([this] { run(); }).detach();
    } catch (const std::system_error&) {
        pending_.pop_back();  // closes it: no thread to be had right now
    }
}

void ConnectionThreads::run() noexcept {
    for (;;) {
        std::unique_lock guard(lock_);
        ++waiting_;
        // The predicate makes a spurious wake-up wait again. After 10 s without a socket, the
        // thread ends.
        const bool got = ready_.wait_for(guard, IDLE_THREAD_WAIT, [this] { return !pending_.empty(); });
        --waiting_;
        if (!got) return;
        boost::asio::ip::tcp::socket socket = std::move(pending_.front());
        pending_.pop_front();
        // The lock is released before serving so other threads can queue and take sockets
        // meanwhile.
        guard.unlock();
        serve_connection(std::move(socket), handler_);
    }
}

}  // namespace quellmar::web
