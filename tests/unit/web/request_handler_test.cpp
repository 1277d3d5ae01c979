/*
 * Drives RequestHandler::handle directly with hand-built request heads and a counting body reader,
 * inside a fresh data root and a static folder holding index.html. The tests fix the order of
 * checks for writing requests: Host and Origin first, then the token, then the content type, and
 * only then reading and parsing the body, so refused requests never read it. They also check the
 * JSON answer headers, CORS preflight, which methods are served, what the request log contains,
 * and static files served without origin or token.
 */
#include "web/request_handler.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/sandbox.hpp"
#include "web/web_state.hpp"

namespace quellmar::web {
namespace {

using quellmar::testing::DataRootSandbox;
using quellmar::testing::read_file;
using quellmar::testing::TempFolder;

// The token state_ is built with; writing() sends it by default.
const std::string TOKEN = "Vq3sYVbC0mVbWq1rX2Yd5l0xJtq8m9w7r6s5t4u3v2w";
constexpr int PORT = 8765;

struct Sent {
    std::string method = "POST";
    std::string target = "/api/gibt-es-nicht";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<std::uint64_t> content_length;  // the body's size when absent
};

class RequestHandlerTest : public ::testing::Test {
protected:
    // static_root_ is declared before state_, so its folder already exists here. index.html is
    // written so that static GETs have a file to serve.
    RequestHandlerTest() : state_(TOKEN, "0f8fad5b-d9cb-469f-a165-70867728950e", static_root_.path()) {
        static_root_.write("index.html", "<!doctype html>");
    }

    // Every request comes from a loopback client. Content-Length defaults to the body size unless
    // the case gives its own value.
    HttpAnswer send(const Sent& sent) {
        RequestHead head;
        head.method = sent.method;
        head.target = sent.target;
        head.request_line = sent.method + " " + sent.target + " HTTP/1.1";
        head.client_host = "127.0.0.1";
        head.fields = sent.headers;
        head.content_length = sent.content_length ? sent.content_length : std::optional<std::uint64_t>(sent.body.size());
        // Reset on every call, so body_read_ shows whether this request read any body.
        body_read_ = 0;
        // Counts the bytes asked for, not the bytes returned, so a capped read shows in body_read_
        // even when the body is shorter.
        const BodyReader reader = [&](std::size_t count) {
            body_read_ += count;
            return sent.body.substr(0, count);
        };
        return handler_.handle(head, reader);
    }

    // Returns the JSON body's error field, or an empty string if it has none. It throws if the
    // body is not JSON.
    static std::string error_of(const HttpAnswer& answer) {
        return nlohmann::json::parse(answer.body).value("error", "");
    }

    static std::optional<std::string> header_of(const HttpAnswer& answer, std::string_view name) {
        for (const auto& [field, value] : answer.headers) {
            if (field == name) return value;
        }
        return std::nullopt;
    }

    std::string log_text() const { return read_file(data_root_.path() / "logs" / "Quellmar.log"); }

    DataRootSandbox data_root_;
    TempFolder static_root_;
    WebState state_;
    RequestHandler handler_{state_, PORT};
    std::size_t body_read_ = 0;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// Headers for a valid writing request; either part can be overridden to make one check fail.
Headers writing(std::string content_type = "application/json", std::string token = TOKEN) {
    return {{"X-Faehre-Token", std::move(token)}, {"Content-Type", std::move(content_type)}};
}

TEST_F(RequestHandlerTest, WritingRequestTestRunsItsStepsInOrder) {
    struct Case {
        std::string name;
        Sent sent;
        int status;
        std::string error;
        bool body_read;
    };
    const std::string origin_refused = "Diese Browserquelle ist nicht freigegeben.";
    const std::string token_refused = "Das lokale Sicherheitstoken fehlt oder ist ungültig.";
    // Origin is checked before the token, and the token before the content type, which must begin
    // with the exact lowercase application/json; a charset parameter is allowed. An unknown path
    // without a token gives 403, not 404. Only requests that pass these checks read the body,
    // which must be valid UTF-8 and a JSON object, and an empty body counts as an empty object. In
    // the syntax case the body is five bytes long, so the reported error lies just past its end.
    const std::vector<Case> cases = {
        {"foreign origin before token",
         {"POST", "/api/watches", {{"Origin", "https://evil.example"}}, "{}"}, 403, origin_refused, false},
        {"foreign origin with token",
         {"POST", "/api/watches", {{"Origin", "http://localhost:9999"}, {"X-Faehre-Token", TOKEN}}, "{}"},
         403, origin_refused, false},
        {"missing token", {"POST", "/api/watches", {{"Content-Type", "application/json"}}, "{}"}, 403,
         token_refused, false},
        {"wrong token", {"DELETE", "/api/tasks/client", writing("application/json", TOKEN + "x"), ""}, 403,
         token_refused, false},
        {"unknown path without token is 403 not 404", {"POST", "/api/nirgends", {}, ""}, 403, token_refused, false},
        {"text/plain", {"POST", "/api/watches", writing("text/plain"), "{}"}, 400,
         "Die Anfrage muss JSON enthalten.", false},
        {"content type is case-sensitive", {"POST", "/api/watches", writing("Application/JSON"), "{}"}, 400,
         "Die Anfrage muss JSON enthalten.", false},
        {"DELETE needs the JSON type too", {"DELETE", "/api/tasks/client", {{"X-Faehre-Token", TOKEN}}, ""}, 400,
         "Die Anfrage muss JSON enthalten.", false},
        {"array body", {"POST", "/api/nirgends", writing(), "[]"}, 400,
         "Die Anfrage muss ein JSON-Objekt enthalten.", true},
        {"text body", {"POST", "/api/nirgends", writing(), "\"x\""}, 400,
         "Die Anfrage muss ein JSON-Objekt enthalten.", true},
        {"syntax error", {"POST", "/api/nirgends", writing(), "{\"a\":"}, 400,
         "Die Anfrage enthält kein gültiges JSON (Fehler bei Byte 6).", true},
        {"invalid UTF-8", {"POST", "/api/nirgends", writing(), "{\"a\":\"\xFF\"}"}, 400,
         "Die Anfrage ist kein gültiger UTF-8-Text.", true},
        {"empty body counts as an object",
         {"POST", "/api/nirgends", writing("application/json; charset=utf-8"), ""}, 404, "Unbekannter API-Pfad.",
         false},
        {"object body on an unknown path", {"POST", "/api/nirgends", writing(), "{\"a\":1}"}, 404,
         "Unbekannter API-Pfad.", true},
        {"GET-only path written to", {"POST", "/api/health", writing(), "{}"}, 404, "Unbekannter API-Pfad.", true},
        {"allowed origin on port 3000", {"POST", "/api/nirgends",
         {{"Origin", "http://localhost:3000"}, {"X-Faehre-Token", TOKEN}, {"Content-Type", "application/json"}}, "{}"},
         404, "Unbekannter API-Pfad.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpAnswer answer = send(c.sent);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(error_of(answer), c.error);
        EXPECT_EQ(body_read_ > 0, c.body_read);
    }
}

TEST_F(RequestHandlerTest, ReadsAtMostOneMebibyteOfBody) {
    // The body is 2 MiB and the claimed length 5,000,000, yet the handler asks for exactly
    // MAX_BODY_BYTES. What it reads is all blanks, which is no JSON value, so the answer is 400.
    Sent sent{"POST", "/api/nirgends", writing(), std::string(2 * 1024 * 1024, ' '), 5'000'000};
    const HttpAnswer answer = send(sent);
    EXPECT_EQ(body_read_, MAX_BODY_BYTES);
    EXPECT_EQ(answer.status, 400);  // blanks alone are no JSON value
}

TEST_F(RequestHandlerTest, FailuresSetLastErrorButUnknownPathsDoNot) {
    // A 404 for an unknown path leaves last_error empty, while a refused request sets it. A later
    // GET that fails with 404 does not clear it.
    send({"POST", "/api/nirgends", writing(), "{}"});
    EXPECT_EQ(state_.last_error(), "");
    send({"POST", "/api/nirgends", writing("text/plain"), "{}"});
    EXPECT_EQ(state_.last_error(), "Die Anfrage muss JSON enthalten.");
    send({"GET", "/api/nirgends", {}, ""});
    EXPECT_EQ(state_.last_error(), "Die Anfrage muss JSON enthalten.");
}

TEST_F(RequestHandlerTest, JsonAnswersCarryTheSecurityHeadersInOrder) {
    // An allowed Origin is echoed in Access-Control-Allow-Origin, followed by Vary. The query
    // string does not affect routing.
    const HttpAnswer answer = send({"GET", "/api/health?x=1", {{"Origin", "http://127.0.0.1:8765"}}, ""});
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"ok":true,"version":"2.9.5"})");
    std::vector<std::string> names;
    for (const auto& [name, value] : answer.headers) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Content-Type", "Content-Length", "Cache-Control",
                                               "X-Content-Type-Options", "Content-Security-Policy",
                                               "Access-Control-Allow-Origin", "Vary"}));
    EXPECT_EQ(header_of(answer, "Access-Control-Allow-Origin"), "http://127.0.0.1:8765");
    EXPECT_EQ(header_of(answer, "Content-Security-Policy"), "default-src 'none'; frame-ancestors 'none'");

    // A foreign Origin still gets the health answer but no CORS headers, so a browser withholds
    // the answer from that page.
    const HttpAnswer foreign = send({"GET", "/api/health", {{"Origin", "https://evil.example"}}, ""});
    EXPECT_EQ(foreign.status, 200);
    EXPECT_FALSE(header_of(foreign, "Access-Control-Allow-Origin"));
    EXPECT_FALSE(header_of(foreign, "Vary"));
}

TEST_F(RequestHandlerTest, UnknownGetBelowApiIs404WhateverTheOrigin) {
    // Unknown GET paths under /api give 404 whatever the Origin, because GET requests need no
    // token.
    for (const std::string origin : {"", "https://evil.example", "http://localhost:8765"}) {
        Sent sent{"GET", "/api/gibt-es-nicht", {}, ""};
        if (!origin.empty()) sent.headers.emplace_back("Origin", origin);
        const HttpAnswer answer = send(sent);
        EXPECT_EQ(answer.status, 404) << origin;
        EXPECT_EQ(error_of(answer), "Unbekannter API-Pfad.");
    }
}

TEST_F(RequestHandlerTest, PreflightAndOtherMethods) {
    // A preflight from an allowed origin gets 204 with the allowed headers, the allowed methods
    // and a 600-second cache, and no Vary. OPTIONS outside /api gets no CORS headers.
    const HttpAnswer allowed = send({"OPTIONS", "/api/watches", {{"Origin", "http://localhost:3000"}}, ""});
    EXPECT_EQ(allowed.status, 204);
    EXPECT_EQ(allowed.body, "");
    EXPECT_EQ(header_of(allowed, "Access-Control-Allow-Origin"), "http://localhost:3000");
    EXPECT_EQ(header_of(allowed, "Access-Control-Allow-Headers"), "Content-Type, X-Faehre-Token");
    EXPECT_EQ(header_of(allowed, "Access-Control-Allow-Methods"), "GET, POST, DELETE, OPTIONS");
    EXPECT_EQ(header_of(allowed, "Access-Control-Max-Age"), "600");
    EXPECT_FALSE(header_of(allowed, "Vary"));
    EXPECT_FALSE(header_of(send({"OPTIONS", "/", {}, ""}), "Access-Control-Allow-Origin"));

    // A refused preflight is answered with an error page instead of a JSON body.
    const HttpAnswer refused = send({"OPTIONS", "/api/watches", {{"Origin", "null"}}, ""});
    EXPECT_EQ(refused.status, 403);
    EXPECT_TRUE(refused.error_page);

    // Methods are matched by case. HEAD and anything else outside GET, POST, DELETE and OPTIONS
    // gets 501.
    for (const std::string method : {"HEAD", "PUT", "PATCH", "get", "Post"}) {
        EXPECT_EQ(send({method, "/api/health", {}, ""}).status, 501) << method;
    }
}

TEST_F(RequestHandlerTest, HostCheckRefusesRebindingOnEveryKindOfRequest) {
    struct Case { std::string method; std::string target; std::string host; int status; bool page; };
    // Foreign hosts are refused on every kind of request. API errors come back as JSON, while page
    // GETs and preflights get an error page. A loopback Host without a port is refused too.
    const Case cases[] = {
        {"GET", "/api/health", "127.0.0.1:8765", 200, false},
        {"GET", "/api/health", "localhost:3000", 200, false},
        {"GET", "/api/health", "rebound.example:8765", 403, false},
        {"GET", "/index.html", "rebound.example:8765", 403, true},
        {"OPTIONS", "/api/watches", "rebound.example:8765", 403, true},
        {"POST", "/api/watches", "rebound.example:8765", 403, false},
        {"POST", "/index.html", "rebound.example:8765", 403, false},
        {"DELETE", "/api/tasks/client", "127.0.0.1", 403, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target + " Host " + c.host);
        Sent sent{c.method, c.target, writing(), "{}"};
        sent.headers.emplace_back("Host", c.host);
        const HttpAnswer answer = send(sent);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.error_page, c.page);
        if (c.status == 403 && !c.page) {
            EXPECT_EQ(error_of(answer), "Diese Browserquelle ist nicht freigegeben.");
        }
    }
    // A request with no Host header at all is let through.
    EXPECT_EQ(send({"GET", "/api/health", {}, ""}).status, 200);  // no Host at all
}

TEST_F(RequestHandlerTest, RequestLogNamesTheLineAndStatusButNoHeaderOrBody) {
    // The secret is put in the token, in a cookie and in the body, and none of these may reach the
    // log.
    const std::string secret = "Geheim-PW-4711";
    send({"POST", "/api/nirgends", {{"X-Faehre-Token", secret}, {"Cookie", secret}}, "{\"password\":\"" + secret + "\"}"});
    send({"POST", "/api/nirgends", writing(), "{\"password\":\"" + secret + "\"}"});
    send({"PUT", "/x", {}, ""});
    const std::string log = log_text();
    EXPECT_EQ(log.find(secret), std::string::npos);
    // Each request is logged as its quoted request line and status, with "-" as the size. An
    // unsupported method logs the 501 line instead. A refused token also logs a PermissionError
    // line at ERROR level.
    EXPECT_NE(log.find("| INFO    | Quellmar-WebAPI | \"POST /api/nirgends HTTP/1.1\" 403 -\n"), std::string::npos);
    EXPECT_NE(log.find("| INFO    | Quellmar-WebAPI | \"POST /api/nirgends HTTP/1.1\" 404 -\n"), std::string::npos);
    EXPECT_NE(log.find("| INFO    | Quellmar-WebAPI | code 501, message Not Implemented\n"), std::string::npos);
    EXPECT_NE(log.find("| ERROR   | Quellmar-WebAPI | PermissionError: Das lokale Sicherheitstoken"), std::string::npos);
}

TEST_F(RequestHandlerTest, StaticFilesNeedNeitherOriginNorToken) {
    // A frontend route that has no file falls back to index.html with no-cache, even when the
    // Origin is foreign.
    const HttpAnswer answer = send({"GET", "/buchungen/42?tab=2", {{"Origin", "https://evil.example"}}, ""});
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "<!doctype html>");
    EXPECT_EQ(header_of(answer, "Cache-Control"), "no-cache");
}

}  // namespace
}  // namespace quellmar::web
