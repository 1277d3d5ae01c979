// A tiny plain-HTTP listener on 127.0.0.1 for transport tests: it records
// each raw request and answers with the next scripted reply (or stalls), one
// request per connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quellmar::testing {

// One serving thread accepts connections one after another, reads one request from each, and
// answers with the front of replies_. Tests call push and requests from their own thread, so both
// queues are guarded by mutex_. The destructor sets stopping_, which every wait loop checks at
// least every 50 ms, and then joins the thread.
class LoopbackHttpServer {
public:
    struct Reply {
        std::string raw;     // the whole answer as written on the wire
        bool stall = false;  // after sending raw, send nothing more until the server stops
    };

    // extra_headers is placed directly before Content-Length, so each header in it must end in
    // CRLF. For example, answer(204, "No Content", "") yields "Content-Length: 0" followed by
    // "Connection: close" and the blank line.
    static Reply answer(int status, const std::string& reason, const std::string& body,
                        const std::string& extra_headers = "") {
        return Reply{"HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: application/json\r\n" +
                         extra_headers + "Content-Length: " + std::to_string(body.size()) +
                         "\r\nConnection: close\r\n\r\n" + body,
                     false};
    }

    LoopbackHttpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The zeroed address has port 0, so the system picks a free port, and getsockname writes
        // it back into address. Any failing step throws before the thread exists.
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("test listener failed");
        port_ = ntohs(address.sin_port);
        // The thread starts only after listener_ and port_ are set, because serve uses the
        // listener at once.
        thread_ = std::thread([this] { serve(); });
    }

    // The join comes before the close, so the serving thread never polls a descriptor that is
    // already closed.
    ~LoopbackHttpServer() {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

    void push(Reply reply) {
        std::lock_guard lock(mutex_);
        replies_.push_back(std::move(reply));
    }

    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // Waits for the socket; false once the server stops.
    bool wait_readable(int socket) {
        while (!stopping_) {
            pollfd entry{socket, POLLIN, 0};
            // The 50 ms poll timeout bounds how long the destructor waits for the thread to notice
            // stopping_.
            if (::poll(&entry, 1, 50) > 0) return true;
        }
        return false;
    }

    void serve() {
        while (wait_readable(listener_)) {
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) continue;
            handle(connection);
            ::close(connection);
        }
    }

    void handle(int connection) {
        std::string raw;
        std::optional<std::size_t> total;
        char buffer[4096];
        // total stays empty until the blank line after the head has arrived. After that, reading
        // continues until the head, the separator and the body have all been received.
        while (!total || raw.size() < *total) {
            if (!wait_readable(connection)) return;
            const ssize_t got = ::recv(connection, buffer, sizeof(buffer), 0);
            if (got <= 0) return;
            raw.append(buffer, static_cast<std::size_t>(got));
            const auto head_end = raw.find("\r\n\r\n");
            if (!total && head_end != std::string::npos) {
                std::size_t content_length = 0;
                const std::string head = raw.substr(0, head_end);
                // Either spelling of the header is accepted. If neither is present, the body
                // length is zero and the request ends at the blank line.
                for (const char* name : {"\r\nContent-Length: ", "\r\ncontent-length: "}) {
                    const auto at = head.find(name);
                    if (at != std::string::npos) content_length = std::stoul(head.substr(at + std::string(name).size()));
                }
                // For example, with the separator found at offset 40 and Content-Length: 12, total
                // is 40 + 4 + 12 = 56 bytes.
                total = head_end + 4 + content_length;
            }
        }
        Reply reply;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(raw);
            if (!replies_.empty()) {
                reply = std::move(replies_.front());
                replies_.pop_front();
            } else {
                // If the test pushed too few replies, the client receives a 500 instead of no
                // answer at all.
                reply = answer(500, "No Reply Scripted", "");
            }
        }
        std::size_t sent = 0;
        while (sent < reply.raw.size()) {
            // MSG_NOSIGNAL makes send to a client that has already hung up fail with an error,
            // instead of raising SIGPIPE. That failure ends the handling of this connection.
            const ssize_t put = ::send(connection, reply.raw.data() + sent, reply.raw.size() - sent, MSG_NOSIGNAL);
            if (put <= 0) return;
            sent += static_cast<std::size_t>(put);
        }
        // A stalled reply keeps the connection open without further data until the server stops,
        // so a client waiting for the rest of the response can run into its own time-out.
        if (reply.stall) {
            while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        ::shutdown(connection, SHUT_WR);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::deque<Reply> replies_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace quellmar::testing
