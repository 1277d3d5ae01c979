// One HTTP answer as it goes on the wire: always an HTTP/1.0 status line,
// Server and Date first, then the headers in the order they were added.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellmar::web {

struct HttpAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool error_page = false;  // made by the HTTP layer, not by a route
    bool secret = false;      // holds a revealed password: wiped once sent

    HttpAnswer& header(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
};

std::string_view reason_phrase(int status);

// The HTTP layer's own HTML page for 400, 403, 404 and 501.
HttpAnswer error_page(int status);

std::string serialize(const HttpAnswer& answer, std::string_view server_name);

}  // namespace quellmar::web
