// A tiny HTTPS listener on 127.0.0.1 with its own throwaway CA (the
// simulator's certificate code), for clients that must verify a real
// certificate: it records each request head and answers with the next
// scripted reply (or stalls), one request per connection.
#pragma once

#include "gateway-sim/certificates.hpp"
#include "support/loopback_http_server.hpp"
#include "support/sandbox.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quellmar::testing {

// It follows the same thread, queue and stopping scheme as LoopbackHttpServer, but wraps each
// accepted socket in TLS. The certificate and key come from a fresh identity, and that identity's
// CA is written to ca_file_ so clients can verify the server. Only the request head up to the
// blank line is read and recorded. Any body is neither awaited nor kept.
class LoopbackHttpsServer {
public:
    using Reply = LoopbackHttpServer::Reply;

    // identity_ is built in the initializer list, after folder_, which is declared first. The body
    // then writes the CA as PEM and loads the server certificate and key into one context shared
    // by every connection.
    LoopbackHttpsServer() : identity_(sim::make_server_identity()) {
        ca_file_ = folder_.write("ca.pem", sim::to_pem(identity_.ca_cert.get()));
        context_ = SSL_CTX_new(TLS_server_method());
        if (!context_ || SSL_CTX_use_certificate(context_, identity_.server_cert.get()) != 1 ||
            SSL_CTX_use_PrivateKey(context_, identity_.server_key.get()) != 1)
            throw std::runtime_error("test TLS context failed");
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("test listener failed");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    // The thread is joined before context_ is freed, because the serving thread creates an SSL
    // object from the context for each connection.
    ~LoopbackHttpsServer() {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
        SSL_CTX_free(context_);
    }

    LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
    LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

    std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }
    // The PEM file of the CA that signed the server's certificate.
    const std::filesystem::path& ca_file() const { return ca_file_; }

    void push(Reply reply) {
        std::lock_guard lock(mutex_);
        replies_.push_back(std::move(reply));
    }

    // The request heads received, in order.
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    bool wait_readable(int socket) {
        while (!stopping_) {
            pollfd entry{socket, POLLIN, 0};
            if (::poll(&entry, 1, 50) > 0) return true;
        }
        return false;
    }

    void serve() {
        // A client that hangs up early must give EPIPE here, not end the test run.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        // A signal mask applies per thread, so this blocks SIGPIPE only for the serving thread and
        // leaves the rest of the test process unchanged.
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        while (wait_readable(listener_)) {
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) continue;
            // Short receive waits let the TLS calls notice the server stopping.
            timeval wait{0, 50'000};
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
            // Each connection gets its own SSL object from the shared context. It is freed after
            // handle returns, whichever way handle ended.
            SSL* tls = SSL_new(context_);
            SSL_set_fd(tls, connection);
            handle(tls);
            SSL_free(tls);
            ::close(connection);
        }
    }

    // Repeats a TLS call while it only waits for data.
    template <typename Call>
    int retrying(SSL* tls, Call call) {
        // The loop returns the first positive result. On WANT_READ or WANT_WRITE, which the short
        // receive timeout can produce, it calls again. Any other error is returned unchanged, and
        // -1 is returned once the server is stopping.
        while (!stopping_) {
            const int result = call();
            if (result > 0) return result;
            const int error = SSL_get_error(tls, result);
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return result;
        }
        return -1;
    }

    void handle(SSL* tls) {
        // If the handshake fails, the connection is dropped without recording a request or using
        // up a reply.
        if (retrying(tls, [&] { return SSL_accept(tls); }) <= 0) return;
        std::string raw;
        char buffer[4096];
        // Reading stops at the first blank line. Body bytes that arrived in the same read are cut
        // off when the head is stored.
        while (raw.find("\r\n\r\n") == std::string::npos) {
            const int got = retrying(tls, [&] { return SSL_read(tls, buffer, sizeof(buffer)); });
            if (got <= 0) return;
            raw.append(buffer, static_cast<std::size_t>(got));
        }
        Reply reply;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(raw.substr(0, raw.find("\r\n\r\n")));
            if (!replies_.empty()) {
                reply = std::move(replies_.front());
                replies_.pop_front();
            } else {
                // The same 500 fallback as the plain server, built by its answer function.
                reply = LoopbackHttpServer::answer(500, "No Reply Scripted", "");
            }
        }
        // An empty raw writes nothing, so a reply with only stall set holds the handshaken
        // connection silent. A failed write ends the connection without a TLS shutdown.
        if (!reply.raw.empty() &&
            retrying(tls, [&] { return SSL_write(tls, reply.raw.data(), static_cast<int>(reply.raw.size())); }) <= 0)
            return;
        if (reply.stall) {
            while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        // SSL_shutdown sends the TLS close notice, which tells the client that the answer is
        // complete.
        SSL_shutdown(tls);
    }

    // folder_ holds the CA file and is declared first, so it exists before the file is written and
    // is destroyed after the other members.
    TempFolder folder_;
    sim::ServerIdentity identity_;
    std::filesystem::path ca_file_;
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::deque<Reply> replies_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace quellmar::testing
