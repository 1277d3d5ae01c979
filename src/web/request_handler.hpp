// The gate and dispatcher of the main server: method and Host checks, the
// origin policy, the writing-request test, the route table, static files,
// preflight, the failure mapping (403 / 400) and the request log.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "web/http_answer.hpp"
#include "web/http_connection.hpp"
#include "web/request_head.hpp"

namespace quellmar::web {

class WebState;

inline constexpr std::size_t MAX_BODY_BYTES = 1'048'576;
inline constexpr std::string_view WEB_COMPONENT = "Quellmar-WebAPI";

class RequestHandler : public ConnectionHandler {
public:
    RequestHandler(WebState& state, int server_port);

    // Answers one request; reads the body through `read_body` only when the
    // request has passed the origin and token checks. Writes the log lines.
    HttpAnswer handle(const RequestHead& head, const BodyReader& read_body) override;

    // The answer to a request head the parser refused.
    HttpAnswer unparsable(std::string_view request_line) override;

    // The answer could not be written (the client went away).
    void answer_lost(const std::exception& error) override;

    int server_port() const noexcept { return server_port_; }

private:
    HttpAnswer dispatch(const RequestHead& head, const BodyReader& read_body);
    HttpAnswer dispatch_api(const RequestHead& head, const BodyReader& read_body);
    nlohmann::ordered_json read_json(const RequestHead& head, const BodyReader& read_body);
    HttpAnswer send_json(const RequestHead& head, const nlohmann::ordered_json& payload, int status);
    HttpAnswer send_static(const RequestHead& head);
    HttpAnswer preflight(const RequestHead& head);
    HttpAnswer failure(const RequestHead& head, std::exception_ptr error);
    bool origin_allowed(const RequestHead& head) const;
    void log_answer(const std::string& request_line, const HttpAnswer& answer);

    WebState& state_;
    int server_port_;
};

}  // namespace quellmar::web
