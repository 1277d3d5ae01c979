// Every byte a local browser page (or any local process) sends reaches the
// main server's connection code and request handler. The input is the raw
// request; it travels over a loopback connection into serve_connection, the
// code path of the real server, because the head is parsed there.
#include <array>
#include <cerrno>
#include <cstdint>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <filesystem>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "web/http_connection.hpp"
#include "web/request_handler.hpp"
#include "web/web_state.hpp"

using namespace quellmar;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Known to the fuzzer through the dictionary, so the writing routes are reached.
constexpr std::string_view TOKEN = "FuzzTokenFuzzTokenFuzzTokenFuzzTokenFuzzTok";
// Lies beside the static root; no answer may ever carry it.
constexpr std::string_view OUTSIDE_SECRET = "outside-the-static-root-7f3a";
// Large enough for every request worth trying, small enough for the socket
// buffers to hold it while the same thread later serves it.
constexpr std::size_t MAX_REQUEST_BYTES = 64 * 1024;
constexpr int SOCKET_BUFFER_BYTES = 1 << 20;

// Routes that start jobs, run programs, open a mail draft or ask the
// gateway or the keyring: they would leave the process or outlive the input.
constexpr std::string_view ROUTES_LEFT_OUT[] = {
    "read-online", "credentials/", "bookings/check", "tasks/", "error-report",
};

struct Server {
    asio::io_context io;
    tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
    std::optional<web::WebState> state;
    std::optional<web::RequestHandler> handler;
};

Server* server = nullptr;

void make_static_root(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "assets");
    fuzz::write_file(root / "index.html", "<!doctype html><title>Quellmar</title>");
    fuzz::write_file(root / "assets" / "app-3f2a.js", "console.log('x');");
    fuzz::write_file(root / "assets" / "style-9c1d.css", "body{margin:0}");
    fuzz::write_file(root / "manifest.json", "{\"name\":\"Quellmar\"}");
    fuzz::write_file(root / "icon.png", std::string("\x89PNG\r\n\x1a\n", 8));
    fuzz::write_file(root.parent_path() / "outside.txt", OUTSIDE_SECRET);
    std::error_code ignored;
    std::filesystem::create_directory_symlink(root.parent_path(), root / "up", ignored);
}

std::optional<std::string_view> header_value(std::string_view head, std::string_view name) {
    std::size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string_view::npos) {
        at += 2;
        const std::string_view line = head.substr(at, head.find("\r\n", at) - at);
        if (line.size() > name.size() + 1 && line.substr(0, name.size()) == name && line[name.size()] == ':') {
            std::string_view value = line.substr(name.size() + 1);
            while (value.starts_with(' ')) value.remove_prefix(1);
            return value;
        }
    }
    return std::nullopt;
}

void check_answer(std::string_view request, const std::string& wire) {
    if (request.empty()) return;
    // Any request that arrived gets exactly one HTTP/1.0 answer.
    QUELLMAR_FUZZ_CHECK(wire.starts_with("HTTP/1.0 ") && wire.size() >= 12);
    const auto head_end = wire.find("\r\n\r\n");
    QUELLMAR_FUZZ_CHECK(head_end != std::string::npos);
    const std::string_view head(wire.data(), head_end);
    const std::string_view body = std::string_view(wire).substr(head_end + 4);
    // Unless the request itself carries the text (an answer may echo it).
    if (request.find(OUTSIDE_SECRET) == std::string_view::npos) {
        QUELLMAR_FUZZ_CHECK(wire.find(OUTSIDE_SECRET) == std::string::npos);
    }
    const auto length = header_value(head, "Content-Length");
    const bool head_request = request.starts_with("HEAD ");
    if (length && !head_request) QUELLMAR_FUZZ_CHECK(*length == std::to_string(body.size()));
    const auto type = header_value(head, "Content-Type");
    if (type && type->starts_with("application/json") && !head_request) {
        const auto parsed = nlohmann::ordered_json::parse(body, nullptr, false);
        QUELLMAR_FUZZ_CHECK(!parsed.is_discarded());
        // Refusals and failures carry an object with the message.
        if (head[9] != '2') QUELLMAR_FUZZ_CHECK(parsed.is_object() && parsed.contains("error"));
    }
}


bool interrupted(const boost::system::error_code& error) { return error == asio::error::interrupted; }

// A connected pair on loopback; a connect cut short by a signal is finished
// by waiting until the socket is writable.
std::pair<tcp::socket, tcp::socket> connected_pair() {
    tcp::socket client(server->io);
    client.open(tcp::v4());
    client.set_option(asio::socket_base::send_buffer_size(SOCKET_BUFFER_BYTES));
    client.set_option(asio::socket_base::receive_buffer_size(SOCKET_BUFFER_BYTES));
    boost::system::error_code error;
    client.connect(server->acceptor.local_endpoint(), error);
    if (interrupted(error)) {
        pollfd entry{client.native_handle(), POLLOUT, 0};
        while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
        }
        int code = 0;
        socklen_t length = sizeof code;
        ::getsockopt(client.native_handle(), SOL_SOCKET, SO_ERROR, &code, &length);
        if (code != 0) throw std::runtime_error("loopback connect failed");
    } else if (error) {
        throw boost::system::system_error(error);
    }
    tcp::socket served(server->io);
    do {
        server->acceptor.accept(served, error);
    } while (interrupted(error));
    if (error) throw boost::system::system_error(error);
    served.set_option(asio::socket_base::receive_buffer_size(SOCKET_BUFFER_BYTES));
    served.set_option(asio::socket_base::send_buffer_size(SOCKET_BUFFER_BYTES));
    return {std::move(client), std::move(served)};
}

// Sends the request, lets the server code answer it, returns the answer's bytes.
std::string exchange(std::string_view request) {
    auto [client, served] = connected_pair();
    boost::system::error_code error;
    std::size_t sent = 0;
    while (sent < request.size()) {
        sent += client.write_some(asio::buffer(request.data() + sent, request.size() - sent), error);
        if (error && !interrupted(error)) throw boost::system::system_error(error);
    }
    client.shutdown(tcp::socket::shutdown_send);

    web::serve_connection(std::move(served), *server->handler);

    std::string wire;
    std::array<char, 16 * 1024> chunk{};
    for (;;) {
        const std::size_t got = client.read_some(asio::buffer(chunk), error);
        wire.append(chunk.data(), got);
        if (error && !interrupted(error)) break;
    }
    return wire;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::isolate_process();
    const std::filesystem::path static_root = fuzz::scratch_root() / "static";
    make_static_root(static_root);
    server = new Server();
    server->state.emplace(std::string(TOKEN), "0f8fad5b-d9cb-469f-a165-70867728950e", static_root);
    server->handler.emplace(*server->state, server->acceptor.local_endpoint().port());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view request = fuzz::as_text(data, std::min(size, MAX_REQUEST_BYTES));
    for (const std::string_view route : ROUTES_LEFT_OUT) {
        if (request.find(route) != std::string_view::npos) return 0;
    }
    // libFuzzer's time-out alarm can interrupt the server's wait, which then
    // ends the connection unanswered, as it does for a stopping server; such
    // an exchange is repeated, a repeated silence is a finding.
    std::string wire;
    for (int attempt = 0; attempt < 3; ++attempt) {
        wire = exchange(request);
        if (!wire.empty() || request.empty()) break;
    }
    check_answer(request, wire);
    return 0;
}
