// One connection, one request, one answer (HTTP/1.0, connection closed).
// The head is read with a deadline; the body only when the handler asks.
#pragma once

#include <chrono>
#include <exception>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>

#include "web/http_answer.hpp"
#include "web/request_head.hpp"

namespace quellmar::web {

// A connection that has not sent a complete head by then is closed unanswered.
inline constexpr auto HEAD_DEADLINE = std::chrono::seconds(30);
// Longest wait for the whole body: a client trickling bytes cannot keep its thread.
inline constexpr auto BODY_WAIT = std::chrono::seconds(30);
inline constexpr std::size_t MAX_HEAD_BYTES = 16 * 1024;

class ConnectionHandler {
public:
    virtual ~ConnectionHandler() = default;
    virtual HttpAnswer handle(const RequestHead& head, const BodyReader& read_body) = 0;
    virtual HttpAnswer unparsable(std::string_view request_line) = 0;
    virtual void answer_lost(const std::exception& error) = 0;
};

// Never throws: whatever goes wrong ends this connection only.
void serve_connection(boost::asio::ip::tcp::socket socket, ConnectionHandler& handler) noexcept;

}  // namespace quellmar::web
