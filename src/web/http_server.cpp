/*
 * Opens a listening TCP socket on the IPv4 loopback address and accepts in a loop, handing each
 * accepted socket to ConnectionThreads. The wait on the acceptor times out, so the stop flag is
 * read at least once per ACCEPT_WAKE_INTERVAL even when no client connects.
 */
#include "web/http_server.hpp"


#include <boost/asio/ip/address_v4.hpp>

#include "platform/socket_wait.hpp"
#include "web/connection_threads.hpp"

namespace quellmar::web {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

HttpListener::HttpListener(int port) : acceptor_(context_) {
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
    acceptor_.open(endpoint.protocol());
    // Called between open and bind, so whatever it sets on the descriptor is in place before the
    // address is taken.
    platform::prepare_listening_socket(acceptor_.native_handle());
    acceptor_.bind(endpoint);
    acceptor_.listen(asio::socket_base::max_listen_connections);
    // Non-blocking, so an accept after a readable wait returns an error instead of hanging when
    // the client has already gone.
    acceptor_.non_blocking(true);
}

void HttpListener::serve(const std::atomic<bool>& stop, ConnectionHandler& handler) {
    // Never destroyed: its threads outlive this loop until the process ends.
    ConnectionThreads& threads = *new ConnectionThreads(handler);
    while (!stop.load()) {
        if (platform::wait_readable(acceptor_.native_handle(), ACCEPT_WAKE_INTERVAL) != platform::WaitResult::ready) {
            continue;
        }
        boost::system::error_code error;
        tcp::socket socket(context_);
        acceptor_.accept(socket, error);
        if (error) continue;  // the client left again, or no descriptor free right now
        threads.serve(std::move(socket));
    }
}

int HttpListener::port() const { return acceptor_.local_endpoint().port(); }

void HttpListener::close() noexcept {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
}

}  // namespace quellmar::web
