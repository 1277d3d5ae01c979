// The API route table as data: method, path rule, the browser checks a route
// needs, its success status and its handler. The request handler walks it in
// order; a route without a handler yet answers like an unknown path.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "web/request_head.hpp"

namespace quellmar::web {

class WebState;

struct RouteContext {
    WebState& state;
    const RequestHead& request;
    std::string_view path;
    const nlohmann::ordered_json& body;  // the JSON object of a writing request, else {}
};

struct RouteAnswer {
    nlohmann::ordered_json payload;
    std::optional<int> status;  // the table's success status when absent
    bool secret = false;        // the payload's texts are wiped once the answer is built
};

using RouteHandler = std::function<RouteAnswer(RouteContext&)>;

enum class PathRule { exact, prefix, prefix_and_suffix };

struct Route {
    std::string_view method;
    PathRule rule;
    std::string_view path;    // the path, or its prefix (which matches on its own too)
    std::string_view suffix;  // for prefix_and_suffix
    bool needs_origin;
    bool needs_token_and_body;
    int success_status;
    RouteHandler handler;

    bool matches(std::string_view request_method, std::string_view request_path) const;
};

std::span<const Route> route_table();

// The first route of the table for this method and path, if any.
const Route* find_route(std::string_view method, std::string_view path);

}  // namespace quellmar::web
