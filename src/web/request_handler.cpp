/*
 * Answers each parsed request for the local web API and front end. dispatch checks the method and
 * Host header, sends OPTIONS to preflight, non-API GETs to send_static and the rest to
 * dispatch_api; handle then logs the answer. Writing requests get their body only through
 * read_json, which checks origin, token, content type, UTF-8 and JSON shape first. Exceptions
 * become JSON error answers through failure, which also records the message as the state's last
 * error.
 */
#include "web/request_handler.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "frame/errors.hpp"
#include "frame/log.hpp"
#include "frame/secret_text.hpp"
#include "frame/utf8.hpp"
#include "web/failure_mapping.hpp"
#include "web/origin_policy.hpp"
#include "web/route_table.hpp"
#include "web/static_files.hpp"
#include "web/web_state.hpp"

namespace quellmar::web {
namespace {

constexpr std::string_view JSON_CSP = "default-src 'none'; frame-ancestors 'none'";
const std::string ORIGIN_REFUSED = "Diese Browserquelle ist nicht freigegeben.";
const std::string TOKEN_REFUSED = "Das lokale Sicherheitstoken fehlt oder ist ungültig.";
const std::string UNKNOWN_API_PATH = "Unbekannter API-Pfad.";

bool is_api_path(std::string_view path) { return path.starts_with("/api/"); }

// Recursively overwrites every string inside objects and arrays; numbers, booleans and null are
// left as they are.
void wipe_texts(nlohmann::ordered_json& value) {
    if (value.is_string()) {
        frame::wipe(value.get_ref<std::string&>());
    } else if (value.is_structured()) {
        for (auto& element : value) wipe_texts(element);
    }
}

// Logging inside the failure path is best effort: a failing log write must
// never turn an answer into a dead connection.
template <typename Write>
void try_log(Write&& write) {
    try {
        write();
    } catch (...) {
    }
}

}  // namespace

RequestHandler::RequestHandler(WebState& state, int server_port) : state_(state), server_port_(server_port) {}

bool RequestHandler::origin_allowed(const RequestHead& head) const {
    return origin_is_allowed(head.header("Origin").value_or(""), server_port_, head.client_host);
}

HttpAnswer RequestHandler::handle(const RequestHead& head, const BodyReader& read_body) {
    HttpAnswer answer = dispatch(head, read_body);
    log_answer(head.request_line, answer);
    return answer;
}

HttpAnswer RequestHandler::unparsable(std::string_view request_line) {
    HttpAnswer answer = error_page(400);
    log_answer(std::string(request_line), answer);
    return answer;
}

// Nothing can be sent any more, so the error is only recorded and logged.
void RequestHandler::answer_lost(const std::exception& error) {
    state_.set_last_error(error.what());
    try_log([&] { frame::log_exception(error, WEB_COMPONENT); });
}

HttpAnswer RequestHandler::dispatch(const RequestHead& head, const BodyReader& read_body) {
    const std::string& method = head.method;
    // Other methods, HEAD and PUT among them, get a 501 page before any header is looked at.
    if (method != "GET" && method != "POST" && method != "DELETE" && method != "OPTIONS") return error_page(501);

    // Against DNS rebinding: a foreign page whose host name now points at
    // 127.0.0.1 sends its own name in Host and no Origin on GET.
    if (const auto host = head.header("Host"); host && !host_is_allowed(*host, server_port_, head.client_host)) {
        // A missing Host header skips this check. Preflights and static files get a bare 403 page;
        // API requests go through failure so the front end receives a JSON message.
        if (method == "OPTIONS" || (method == "GET" && !is_api_path(head.path()))) return error_page(403);
        // Thrown and caught at once to obtain an exception_ptr, so describe_failure maps the
        // refusal like any PermissionError from a route.
        try {
            throw PermissionError(ORIGIN_REFUSED);
        } catch (...) {
            return failure(head, std::current_exception());
        }
    }

    if (method == "OPTIONS") return preflight(head);
    if (method == "GET" && !is_api_path(head.path())) return send_static(head);
    try {
        return dispatch_api(head, read_body);
    } catch (...) {
        return failure(head, std::current_exception());
    }
}

HttpAnswer RequestHandler::dispatch_api(const RequestHead& head, const BodyReader& read_body) {
    const std::string_view path = head.path();
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    // Every POST and DELETE passes the writing-request test before its path is looked at.
    // A body may carry a password (settings, credential routes): its texts are overwritten
    // once the route is done, whatever the outcome.
    struct WipeOnExit {
        nlohmann::ordered_json& value;
        ~WipeOnExit() { wipe_texts(value); }
    } wipe_body{body};
    // Assigning into body keeps WipeOnExit's reference valid, so the texts read here are wiped on
    // every exit. GET routes receive an empty object.
    if (head.method != "GET") body = read_json(head, read_body);

    const Route* route = find_route(head.method, path);
    // An unknown path is answered directly, not thrown, so it is not recorded as the last error.
    if (!route || !route->handler) {
        nlohmann::ordered_json payload;
        payload["error"] = UNKNOWN_API_PATH;
        return send_json(head, payload, 404);
    }
    // Applies the origin check to routes that ask for it even on GET, where read_json does not
    // run.
    if (route->needs_origin && !origin_allowed(head)) throw PermissionError(ORIGIN_REFUSED);
    RouteContext context{state_, head, path, body};
    RouteAnswer answer = route->handler(context);
    HttpAnswer http = send_json(head, answer.payload, answer.status.value_or(route->success_status));
    // The payload texts are wiped only after send_json has serialized them into the body.
    if (answer.secret) {
        wipe_texts(answer.payload);
        http.secret = true;
    }
    return http;
}

nlohmann::ordered_json RequestHandler::read_json(const RequestHead& head, const BodyReader& read_body) {
    // Checks run in this order, so a foreign origin is refused before the token is compared, and
    // the token before the content type.
    if (!origin_allowed(head)) throw PermissionError(ORIGIN_REFUSED);
    const auto token = head.header("X-Faehre-Token");
    if (!token || *token != state_.csrf_token()) throw PermissionError(TOKEN_REFUSED);
    const auto content_type = head.header("Content-Type");
    // A substring test: "application/json; charset=utf-8" passes.
    if (!content_type || content_type->find("application/json") == std::string_view::npos) {
        throw ValidationError("Die Anfrage muss JSON enthalten.");
    }

    // The length is capped at MAX_BODY_BYTES, and a missing or zero Content-Length reads nothing
    // and parses as "{}", giving an empty object.
    const std::uint64_t wanted = std::min<std::uint64_t>(head.content_length.value_or(0), MAX_BODY_BYTES);
    const frame::SecretText text(wanted ? read_body(static_cast<std::size_t>(wanted)) : std::string());
    if (!frame::is_valid_utf8(text.view())) throw ValidationError("Die Anfrage ist kein gültiger UTF-8-Text.");

    nlohmann::ordered_json value;
    try {
        value = nlohmann::ordered_json::parse(text.empty() ? std::string_view("{}") : text.view());
    } catch (const nlohmann::json::parse_error& error) {
        throw ValidationError(
            fmt::format("Die Anfrage enthält kein gültiges JSON (Fehler bei Byte {}).", error.byte));
    }
    // Valid JSON that is not an object, such as [1] or 5, is refused.
    if (!value.is_object()) throw ValidationError("Die Anfrage muss ein JSON-Objekt enthalten.");
    return value;
}

HttpAnswer RequestHandler::send_json(const RequestHead& head, const nlohmann::ordered_json& payload, int status) {
    HttpAnswer answer;
    answer.status = status;
    // Compact output; the replace handler substitutes invalid UTF-8 in strings instead of throwing
    // during dump.
    answer.body = payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    answer.header("Content-Type", "application/json; charset=utf-8")
        .header("Content-Length", std::to_string(answer.body.size()))
        .header("Cache-Control", "no-store")
        .header("X-Content-Type-Options", "nosniff")
        .header("Content-Security-Policy", std::string(JSON_CSP));
    const std::string_view origin = head.header("Origin").value_or("");
    // The exact Origin is echoed only when it is allowed, and Vary marks the answer as depending
    // on it.
    if (!origin.empty() && origin_allowed(head)) {
        answer.header("Access-Control-Allow-Origin", std::string(origin)).header("Vary", "Origin");
    }
    return answer;
}

HttpAnswer RequestHandler::send_static(const RequestHead& head) {
    try {
        const StaticResolution resolved = resolve_static(state_.static_root(), head.path());
        switch (resolved.outcome) {
            case StaticOutcome::forbidden: return error_page(403);
            case StaticOutcome::not_found: return error_page(404);
            case StaticOutcome::file: return static_file_answer(resolved.file);
        }
        return error_page(404);
    } catch (...) {
        // A failure while resolving a static file is answered as JSON like an API failure.
        return failure(head, std::current_exception());
    }
}

HttpAnswer RequestHandler::preflight(const RequestHead& head) {
    // An empty Origin is allowed, so such a preflight gets 204 without
    // Access-Control-Allow-Origin.
    if (!origin_allowed(head)) return error_page(403);
    HttpAnswer answer;
    answer.status = 204;
    const std::string_view origin = head.header("Origin").value_or("");
    if (!origin.empty()) answer.header("Access-Control-Allow-Origin", std::string(origin));
    answer.header("Access-Control-Allow-Headers", "Content-Type, X-Faehre-Token")
        .header("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS")
        .header("Access-Control-Max-Age", "600");
    return answer;
}

HttpAnswer RequestHandler::failure(const RequestHead& head, std::exception_ptr error) {
    const FailureDescription described = describe_failure(error);
    state_.set_last_error(described.message);
    try_log([&] { frame::log_exception(error, WEB_COMPONENT); });
    nlohmann::ordered_json payload;
    payload["error"] = described.message;
    return send_json(head, payload, described.status);
}

void RequestHandler::log_answer(const std::string& request_line, const HttpAnswer& answer) {
    try_log([&] {
        // For a 404 page the log first gets "code 404, message" with its reason phrase, then the
        // quoted request line followed by "404 -"; other answers get only the second line.
        if (answer.error_page) {
            frame::log(fmt::format("code {}, message {}", answer.status, reason_phrase(answer.status)), "INFO",
                       WEB_COMPONENT);
        }
        frame::log(fmt::format("\"{}\" {} -", request_line, answer.status), "INFO", WEB_COMPONENT);
    });
}

}  // namespace quellmar::web
