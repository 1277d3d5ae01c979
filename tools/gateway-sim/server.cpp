// Connection handling with Beast's synchronous API: a test server needs no
// more than a thread per connection, and blocking code is easiest to follow.
#include "server.hpp"

#include <cstdio>
#include <sstream>
#include <thread>

#include <boost/asio/write.hpp>

#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/version.hpp>

namespace quellmar::sim {

namespace http = boost::beast::http;
using boost::asio::ip::tcp;

namespace {

// Requests larger than this make the read fail, which ends the connection without an answer, on
// both listeners.
constexpr std::uint64_t BODY_LIMIT = 1 << 20;
constexpr const char* SERVER_NAME = "WDR-Gateway-Simulator";

// Answers requests on one connection until a read or write fails or a request does not ask for
// keep-alive. Each request becomes a GatewayRequest for the gateway, and the answer is sent whole,
// cut off, or with a pause, as its stall and drop fields say.
template <class Stream>
void serve_connection(Stream& stream, Gateway& gateway) {
    // Kept outside the loop so bytes read past one request, such as a pipelined next request, are
    // parsed in the next round.
    boost::beast::flat_buffer buffer;
    while (true) {
        // A fresh parser per request, since a Beast parser handles one message only.
        http::request_parser<http::string_body> parser;
        parser.body_limit(BODY_LIMIT);
        boost::beast::error_code error;
        http::read(stream, buffer, parser, error);
        if (error) return;
        const http::request<http::string_body>& request = parser.get();

        GatewayRequest incoming;
        incoming.method = std::string(request.method_string());
        incoming.target = std::string(request.target());
        for (const auto& field : request) {
            incoming.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        incoming.body = request.body();
        const GatewayAnswer answer = gateway.handle(incoming);
        const auto stall = std::chrono::duration<double>(answer.stall_seconds);
        // A stall with no byte count pauses before anything is sent, so the client waits on the
        // first byte; seconds 5 with after 0 sleeps 5 s here.
        if (answer.stall_seconds > 0 && answer.stall_after == 0) std::this_thread::sleep_for(stall);

        http::response<http::string_body> response{static_cast<http::status>(answer.status), request.version()};
        response.set(http::field::server, SERVER_NAME);
        response.set(http::field::content_type, answer.content_type);
        response.set(http::field::cache_control, "no-store");
        // insert rather than set, so the gateway's headers add to the three above and may repeat a
        // name.
        for (const auto& [name, value] : answer.headers) response.insert(name, value);
        response.body() = answer.body;
        response.keep_alive(request.keep_alive());
        // Sets Content-Length from the full body, so the cut-off forms below leave the client
        // expecting bytes that do not come.
        response.prepare_payload();
        if (answer.drop) {
            // The real answer cut off: its first bytes, then the connection ends
            // without a TLS close, as when a proxy or the network gives up.
            std::ostringstream serialized;
            serialized << response;
            const std::string bytes = serialized.str();
            // A byte count past the serialized answer sends all of it; 0 sends nothing before the
            // close.
            const std::size_t head = std::min(answer.stall_after, bytes.size());
            boost::asio::write(stream, boost::asio::buffer(bytes.data(), head), error);
            // Closes only the TCP socket, skipping the TLS close; the later shutdown in
            // https_connection then fails into an error code nobody checks.
            boost::beast::get_lowest_layer(stream).close(error);
            return;
        }
        if (answer.stall_seconds > 0 && answer.stall_after > 0) {
            // Part of the answer, then silence: a client must time out on every
            // wait for data, not only on the first byte.
            std::ostringstream serialized;
            serialized << response;
            const std::string bytes = serialized.str();
            // After 100 bytes of a 400-byte answer: 100 bytes, the pause, then the remaining 300.
            const std::size_t head = std::min(answer.stall_after, bytes.size());
            boost::asio::write(stream, boost::asio::buffer(bytes.data(), head), error);
            if (!error) std::this_thread::sleep_for(stall);
            if (!error) {
                boost::asio::write(stream, boost::asio::buffer(bytes.data() + head, bytes.size() - head), error);
            }
        } else {
            http::write(stream, response, error);
        }
        if (error || !response.keep_alive()) return;
    }
}

// Runs on its own detached thread; the TLS handshake must succeed before any HTTP is read.
void https_connection(tcp::socket socket, boost::asio::ssl::context& tls, Gateway& gateway) {
    boost::asio::ssl::stream<tcp::socket> stream(std::move(socket), tls);
    boost::beast::error_code error;
    stream.handshake(boost::asio::ssl::stream_base::server, error);
    if (error) return;  // a client refusing our certificate ends here
    serve_connection(stream, gateway);
    stream.shutdown(error);
}

// Handles exactly one request per connection and answers with JSON; the path is checked before the
// method, so a wrong path gets 404 whatever the method.
void admin_connection(tcp::socket socket, ScenarioStore& scenarios) {
    boost::beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    parser.body_limit(BODY_LIMIT);
    boost::beast::error_code error;
    http::read(socket, buffer, parser, error);
    if (error) return;
    const auto& request = parser.get();
    http::response<http::string_body> response{http::status::ok, request.version()};
    response.set(http::field::server, SERVER_NAME);
    response.set(http::field::content_type, "application/json; charset=utf-8");
    if (request.target() != "/scenario") {
        response.result(http::status::not_found);
        response.body() = R"({"error":"Unbekannter Pfad."})";
    } else if (request.method() != http::verb::post) {
        response.result(http::status::method_not_allowed);
        response.set(http::field::allow, "POST");
        response.body() = R"({"error":"Nur POST ist erlaubt."})";
    } else {
        try {
            // A JSON syntax error and a parse_scenario error both land in the catch, so a bad body
            // leaves the current scenario in place and returns 400 with the exception text.
            scenarios.replace(parse_scenario(nlohmann::json::parse(request.body())));
            response.body() = R"({"ok":true})";
        } catch (const std::exception& e) {
            response.result(http::status::bad_request);
            response.body() = nlohmann::json{{"error", e.what()}}.dump();
        }
    }
    response.keep_alive(false);
    response.prepare_payload();
    http::write(socket, response, error);
    socket.shutdown(tcp::socket::shutdown_both, error);
}

}  // namespace

// An accept failure is logged and the loop goes on. Each thread holds references to tls and
// gateway, so both must outlive every connection.
void serve_https(tcp::acceptor& acceptor, boost::asio::ssl::context& tls, Gateway& gateway) {
    while (true) {
        boost::beast::error_code error;
        tcp::socket socket(acceptor.get_executor());
        acceptor.accept(socket, error);
        if (error) {
            std::fprintf(stderr, "Verbindung nicht angenommen: %s\n", error.message().c_str());
            continue;
        }
        std::thread(https_connection, std::move(socket), std::ref(tls), std::ref(gateway)).detach();
    }
}

// Same loop for the admin listener, except accept failures are skipped silently; scenarios must
// outlive every connection thread.
void serve_admin(tcp::acceptor& acceptor, ScenarioStore& scenarios) {
    while (true) {
        boost::beast::error_code error;
        tcp::socket socket(acceptor.get_executor());
        acceptor.accept(socket, error);
        if (error) continue;
        std::thread(admin_connection, std::move(socket), std::ref(scenarios)).detach();
    }
}

}  // namespace quellmar::sim
