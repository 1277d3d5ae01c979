// What the connection layer hands the request handler: the parsed request
// head, and a way to read the body only after the head has been judged.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellmar::web {

struct RequestHead {
    std::string method;        // exactly as received (case kept)
    std::string target;        // exactly as received, query included
    std::string request_line;  // the first line as received, for the request log
    std::string client_host;   // the peer's IP address
    std::optional<std::uint64_t> content_length;
    std::vector<std::pair<std::string, std::string>> fields;

    // The first field of that name (case-insensitive), if any.
    std::optional<std::string_view> header(std::string_view name) const;
    // The path: the target without its query.
    std::string_view path() const;
};

// Reads up to `count` body bytes (fewer when the client closes first).
using BodyReader = std::function<std::string(std::size_t count)>;

}  // namespace quellmar::web
