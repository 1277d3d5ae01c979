#include "web/legacy_redirect.hpp"

#include <string>

namespace quellmar::web {

HttpAnswer LegacyRedirectHandler::handle(const RequestHead& head, const BodyReader&) {
    if (head.method != "GET" && head.method != "HEAD") return error_page(501);
    // Absolute-form targets name some host; only a plain path is carried over.
    const std::string path = head.target.starts_with("/") ? head.target : "/";
    HttpAnswer answer;
    answer.status = 307;
    answer.header("Location", "http://127.0.0.1:" + std::to_string(target_port_) + path)
        .header("Cache-Control", "no-store");
    return answer;
}

HttpAnswer LegacyRedirectHandler::unparsable(std::string_view) { return error_page(400); }

}  // namespace quellmar::web
