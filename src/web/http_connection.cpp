/*
 * Serves one HTTP/1.0 connection from first byte to close. Bytes are read with deadlines and Beast
 * parses only the head. The handler gets the head and a body reader; its answer is written, then
 * leftover input is drained and the socket closed. Buffers of received bytes are wiped, as are
 * secret answers once written. An exception is passed to answer_lost, and the socket is closed
 * either way.
 */
#include "web/http_connection.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>

#include <boost/asio/write.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

#include "frame/secret_text.hpp"
#include "platform/socket_wait.hpp"
#include "web/version.hpp"

namespace quellmar::web {
namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr std::size_t CHUNK = 16 * 1024;

// Reads what is there, waiting at most until the deadline. Nothing on
// time-out, an empty text at the end of the stream.
std::optional<std::string> read_some_until(tcp::socket& socket, SteadyClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) return std::nullopt;
    if (platform::wait_readable(socket.native_handle(), left) != platform::WaitResult::ready) return std::nullopt;
    std::array<char, CHUNK> chunk{};
    boost::system::error_code error;
    const std::size_t got = socket.read_some(asio::buffer(chunk), error);
    // End of stream is told apart from failure by an empty text, which callers take as the peer
    // having closed.
    if (error == asio::error::eof) return std::string();
    if (error) return std::nullopt;
    std::string piece(chunk.data(), got);
    platform::secure_wipe(chunk.data(), got);  // body bytes may be a password
    return piece;
}

std::string first_line(const std::string& raw) {
    const auto end = raw.find_first_of("\r\n");
    // When there is no line break, npos makes the min cap the line at MAX_HEAD_BYTES.
    return raw.substr(0, std::min(end, MAX_HEAD_BYTES));
}

void write_answer(tcp::socket& socket, const HttpAnswer& answer, ConnectionHandler& handler) {
    boost::system::error_code error;
    std::string wire = serialize(answer, SERVER_NAME);
    asio::write(socket, asio::buffer(wire), error);
    // The serialized text holds a copy of the body, so a secret is wiped here as well.
    if (answer.secret) frame::wipe(wire);
    if (error) handler.answer_lost(boost::system::system_error(error, "Die Antwort konnte nicht gesendet werden"));
}

// Reads away what the client still sends before closing: closing a socket
// with unread input resets the connection, and the client may lose the answer.
void close_gracefully(tcp::socket& socket) {
    boost::system::error_code ignored;
    // Shutting down only the sending side ends the answer for the client while its leftover input
    // is still read.
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    const auto deadline = SteadyClock::now() + std::chrono::seconds(1);
    std::size_t drained = 0;
    // Draining stops after one second, at end of stream, on a failed read, or after 2 *
    // MAX_HEAD_BYTES plus 2 MiB.
    while (drained < 2 * MAX_HEAD_BYTES + 2 * 1024 * 1024) {
        const auto piece = read_some_until(socket, deadline);
        if (!piece || piece->empty()) break;
        drained += piece->size();
    }
    socket.close(ignored);
}

void serve(tcp::socket& socket, ConnectionHandler& handler) {
    // Blocking mode is set so read_some, called only after the wait reported input, never returns
    // would_block.
    socket.non_blocking(false);
    http::request_parser<http::empty_body> parser;
    // The parser stops once the head is complete and leaves the body bytes in raw for read_body.
    parser.eager(false);
    parser.header_limit(static_cast<std::uint32_t>(MAX_HEAD_BYTES));
    // Beast never parses the body, so its size is not limited here; the handler decides how much
    // it reads.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());

    std::string raw;
    std::string pending;
    // What arrived may hold a password; it is overwritten however the connection ends.
    struct WipeOnExit {
        std::string& first;
        std::string& second;
        ~WipeOnExit() {
            frame::wipe(first);
            frame::wipe(second);
        }
    } wipe_received{raw, pending};
    std::size_t consumed = 0;
    const auto head_deadline = SteadyClock::now() + HEAD_DEADLINE;
    while (!parser.is_header_done()) {
        auto piece = read_some_until(socket, head_deadline);
        if (!piece) return;  // idle past the deadline, or a broken connection
        if (piece->empty()) {
            // A client that connects and leaves without a request gets nothing.
            if (raw.empty()) return;
            // The stream ended inside a head, and the partial request still gets the handler's
            // answer.
            write_answer(socket, handler.unparsable(first_line(raw)), handler);
            return;
        }
        raw += *piece;
        frame::wipe(*piece);
        boost::system::error_code error;
        // consumed marks how much of raw the parser has taken, so each put sees only the rest.
        // Example: with 300 bytes read and 120 consumed, the next put starts at byte 120.
        consumed += parser.put(asio::buffer(raw.data() + consumed, raw.size() - consumed), error);
        if (error == http::error::need_more) continue;
        if (error) {
            // A malformed head is answered, and leftover input is drained so the client can still
            // read the answer.
            write_answer(socket, handler.unparsable(first_line(raw)), handler);
            close_gracefully(socket);
            return;
        }
    }

    const auto& message = parser.get();
    RequestHead head;
    head.method = std::string(message.method_string());
    head.target = std::string(message.target());
    head.request_line = first_line(raw);
    boost::system::error_code endpoint_error;
    const auto peer = socket.remote_endpoint(endpoint_error);
    if (!endpoint_error) head.client_host = peer.address().to_string();
    if (parser.content_length()) head.content_length = *parser.content_length();
    for (const auto& field : message) {
        head.fields.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }

    // Bytes that arrived after the head in the same reads are the start of the body.
    pending = raw.substr(consumed);
    // read_body takes up to count bytes, first from pending, then from the socket until BODY_WAIT
    // passes or the peer stops. For count 100 with 30 pending, it takes those 30 and reads up to
    // 70 more. A short body is returned as it is.
    const BodyReader read_body = [&](std::size_t count) {
        std::string body;
        body.reserve(count);  // one buffer: a reallocation would leave a copy behind
        body.append(pending, 0, std::min(count, pending.size()));
        pending.erase(0, body.size());
        const auto body_deadline = SteadyClock::now() + BODY_WAIT;
        while (body.size() < count) {
            auto piece = read_some_until(socket, body_deadline);
            if (!piece || piece->empty()) break;
            const std::size_t take = std::min(piece->size(), count - body.size());
            body.append(*piece, 0, take);
            frame::wipe(*piece);
        }
        return body;
    };

    HttpAnswer answer = handler.handle(head, read_body);
    // An answer to HEAD has the headers of the page but never its body.
    if (head.method == "HEAD") answer.body.clear();
    write_answer(socket, answer, handler);
    // The body is wiped after the write, which has already wiped its own serialized copy.
    if (answer.secret) frame::wipe(answer.body);
    close_gracefully(socket);
}

}  // namespace

void serve_connection(tcp::socket socket, ConnectionHandler& handler) noexcept {
    try {
        serve(socket, handler);
    } catch (const std::exception& error) {
        try {
            handler.answer_lost(error);
        } catch (...) {
        }
    } catch (...) {
    }
    boost::system::error_code ignored;
    // Closing again after serve is harmless because the error is ignored. It closes the socket
    // when serve returned early or threw.
    socket.close(ignored);
}

}  // namespace quellmar::web
