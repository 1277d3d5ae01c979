// The transport as a server sees it: the multipart body byte by byte, the
// headers, cookies kept per session, redirects left alone, and the errors of
// a stalled or missing server.
#include "platform/https_transport.hpp"

#include "support/loopback_http_server.hpp"
#include "support/sandbox.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>

namespace quellmar::platform {
namespace {

using quellmar::testing::LoopbackHttpServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

// A captured request, split into the request line, the header lines exactly as sent, and the body.
struct RawRequest {
    std::string request_line;
    std::vector<std::string> headers;
    std::string body;

    // Names are compared case-insensitively up to the first colon, so "content-type: x" matches
    // "Content-Type" and yields "x". The first match wins, blanks after the colon are skipped, and
    // nullopt means no such header.
    std::optional<std::string> header(std::string_view name) const {
        for (const std::string& line : headers) {
            const auto colon = line.find(':');
            std::string key = line.substr(0, colon);
            if (key.size() == name.size() &&
                std::equal(key.begin(), key.end(), name.begin(),
                           [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
                return line.substr(line.find_first_not_of(' ', colon + 1));
        }
        return std::nullopt;
    }
};

// The head ends at the first blank line. Its first line is the request line and the remaining
// lines are headers. The body is everything after the blank line, without looking at
// Content-Length.
RawRequest split_request(const std::string& raw) {
    RawRequest request;
    const auto head_end = raw.find("\r\n\r\n");
    std::string head = raw.substr(0, head_end);
    request.body = raw.substr(head_end + 4);
    std::size_t start = 0;
    bool first = true;
    // "<=" lets the last line, which has no CRLF after it, be taken as well; start then jumps past
    // each CRLF.
    while (start <= head.size()) {
        auto end = head.find("\r\n", start);
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(start, end - start);
        if (first) request.request_line = line;
        else request.headers.push_back(line);
        first = false;
        start = end + 2;
    }
    return request;
}

// One multipart part: its header lines and its body. The defaulted == lets a whole list of parts
// be compared with the expected list.
struct Part {
    std::vector<std::string> headers;
    std::string body;
    bool operator==(const Part&) const = default;
};

// The parts exactly as delimited by the boundary of the Content-Type header.
std::vector<Part> split_parts(const RawRequest& request) {
    // The delimiter in the body is "--" followed by the boundary value from Content-Type.
    const std::string type = request.header("Content-Type").value_or("");
    const std::string prefix = "multipart/form-data; boundary=";
    EXPECT_TRUE(type.starts_with(prefix)) << type;
    const std::string delimiter = "--" + type.substr(prefix.size());
    std::vector<Part> parts;
    const std::string& body = request.body;
    std::size_t at = body.find(delimiter);
    // The body must begin with the first delimiter, with no preamble.
    EXPECT_EQ(at, 0u);
    while (at != std::string::npos) {
        std::size_t start = at + delimiter.size();
        // "--" right after a delimiter marks the closing one, and only a final CRLF may follow it.
        if (body.compare(start, 2, "--") == 0) {
            EXPECT_EQ(body.substr(start + 2), "\r\n");
            break;
        }
        start += 2;  // CRLF after the delimiter
        // The CRLF before the next delimiter belongs to the delimiter, not to the part. A value
        // such as "line one\r\nline two" therefore stays whole unless a delimiter follows its
        // CRLF.
        const std::size_t next = body.find("\r\n" + delimiter, start);
        const std::string chunk = body.substr(start, next - start);
        const std::size_t head_end = chunk.find("\r\n\r\n");
        Part part;
        std::string head = chunk.substr(0, head_end);
        std::size_t line_start = 0;
        while (line_start <= head.size()) {
            auto line_end = head.find("\r\n", line_start);
            if (line_end == std::string::npos) line_end = head.size();
            part.headers.push_back(head.substr(line_start, line_end - line_start));
            line_start = line_end + 2;
        }
        // The part's body starts after the first blank line in its chunk.
        part.body = chunk.substr(head_end + 4);
        parts.push_back(part);
        // Skipping the leading CRLF puts "at" on the next delimiter; npos ends the loop.
        at = next == std::string::npos ? next : next + 2;
    }
    return parts;
}

// The fields cover bracketed names, a JSON value, an empty value and a value holding CRLF. Each
// must become one part whose only header is Content-Disposition and whose body is the value
// unchanged. The caller's Origin and Referer headers must pass through.
TEST(HttpsTransport, EachFieldIsOnePartWithOnlyItsContentDisposition) {
    LoopbackHttpServer server;
    server.push(LoopbackHttpServer::answer(200, "OK", "{}"));
    HttpsSession session;
    const FormFields fields{{"tx_h2wdrbooking_enter[formData][sessionId]", "0b5c2a1e-1f4e-4b9a-8d3c-2e7f6a9b1c0d"},
                            {"tx_h2wdrbooking_client[formData]", R"({"a":"F\u00e4hre","b":[1,2]})"},
                            {"empty", ""},
                            {"zeta", "line one\r\nline two"}};
    session.post_multipart(server.base_url() + "/client/login", fields,
                           {{"Origin", "https://portal.test"}, {"Referer", "https://portal.test/"}});

    ASSERT_EQ(server.requests().size(), 1u);
    const RawRequest request = split_request(server.requests()[0]);
    EXPECT_EQ(request.request_line, "POST /client/login HTTP/1.1");
    EXPECT_EQ(request.header("Origin"), "https://portal.test");
    EXPECT_EQ(request.header("Referer"), "https://portal.test/");
    // No Expect header is sent, so the client never waits for a 100 Continue answer before sending
    // the body.
    EXPECT_EQ(request.header("Expect"), std::nullopt);
    // Content-Length must equal the bytes actually sent after the head.
    EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));

    std::vector<Part> expected;
    for (const auto& [name, value] : fields)
        expected.push_back(Part{{"Content-Disposition: form-data; name=\"" + name + "\""}, value});
    EXPECT_EQ(split_parts(request), expected);
}

// Two identical posts must carry different Content-Type values, which means the boundary changes
// from one request to the next.
TEST(HttpsTransport, BoundaryIsFreshForEveryRequest) {
    LoopbackHttpServer server;
    server.push(LoopbackHttpServer::answer(200, "OK", "{}"));
    server.push(LoopbackHttpServer::answer(200, "OK", "{}"));
    HttpsSession session;
    session.post_multipart(server.base_url() + "/a", {{"x", "1"}}, {});
    session.post_multipart(server.base_url() + "/a", {{"x", "1"}}, {});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(split_request(requests[0]).header("Content-Type"), split_request(requests[1]).header("Content-Type"));
}

// For every status, including redirects to a relative and an absolute Location, the post returns
// status, reason and body as received. effective_url stays the requested address.
TEST(HttpsTransport, ReturnsStatusReasonAndBodyWithoutFollowingRedirects) {
    struct Case {
        int status;
        std::string reason;
        std::string extra_headers;
    };
    const std::vector<Case> cases{
        {200, "OK", ""},
        {404, "Not Found", ""},
        {500, "Internal Server Error", ""},
        {302, "Found", "Location: /elsewhere\r\n"},
        {301, "Moved Permanently", "Location: https://other.test/login\r\n"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.status);
        LoopbackHttpServer server;
        server.push(LoopbackHttpServer::answer(item.status, item.reason, "{\"n\":1}", item.extra_headers));
        // This second answer would be consumed only if the redirect were followed; the request
        // count of 1 shows it never is.
        server.push(LoopbackHttpServer::answer(200, "OK", "followed"));
        HttpsSession session;
        const std::string url = server.base_url() + "/enter/enter";
        const HttpsResponse response = session.post_multipart(url, {{"x", "1"}}, {});
        EXPECT_EQ(response.status, item.status);
        EXPECT_EQ(response.reason, item.reason);
        EXPECT_EQ(response.body, "{\"n\":1}");
        EXPECT_EQ(response.effective_url, url);
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

// The cookie set in the first answer returns on the same session's next request as name=value
// only, without the Path attribute. A second session starts with no cookie.
TEST(HttpsTransport, CookiesStayWithTheirSession) {
    LoopbackHttpServer server;
    server.push(LoopbackHttpServer::answer(200, "OK", "{}", "Set-Cookie: fe_typo_user=abc123; Path=/\r\n"));
    server.push(LoopbackHttpServer::answer(200, "OK", "{}"));
    server.push(LoopbackHttpServer::answer(200, "OK", "{}"));
    HttpsSession first;
    first.post_multipart(server.base_url() + "/enter/enter", {{"x", "1"}}, {});
    first.post_multipart(server.base_url() + "/client/login", {{"x", "2"}}, {});
    HttpsSession second;
    second.post_multipart(server.base_url() + "/client/login", {{"x", "3"}}, {});

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(split_request(requests[0]).header("Cookie"), std::nullopt);
    EXPECT_EQ(split_request(requests[1]).header("Cookie"), "fe_typo_user=abc123");
    EXPECT_EQ(split_request(requests[2]).header("Cookie"), std::nullopt);
}

// The stall comes either before any byte or after the head and part of a 100-byte body. Either way
// the 200ms silence limit must end the request with a timeout error naming that span.
TEST(HttpsTransport, StalledAnswerEndsInTimeoutError) {
    // Silent from the start, and silent after the head and part of the body.
    const std::vector<std::string> sent_before_stall{
        "", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"out\":["};
    for (const std::string& partial : sent_before_stall) {
        SCOPED_TRACE(partial);
        LoopbackHttpServer server;
        // With true, the server sends the partial text and then goes silent instead of closing.
        server.push(LoopbackHttpServer::Reply{partial, true});
        HttpsSession session(HttpsOptions{HttpsLimits{5s, 200ms}, std::nullopt});
        const std::string url = server.base_url() + "/timetable/bookingTimetable";
        try {
            session.post_multipart(url, {{"x", "1"}}, {});
            ADD_FAILURE() << "no error";
        } catch (const HttpsError& error) {
            EXPECT_EQ(error.kind(), HttpsError::Kind::timeout);
            EXPECT_EQ(std::string(error.what()), "Von " + url + " kamen 200 Millisekunden lang keine Daten.");
        }
    }
}

// The cuts fall inside a header line, after a full header line but before the blank line, and
// within a body shorter than its Content-Length. Each must be a connection error.
TEST(HttpsTransport, AnswerCutOffByTheServerIsAConnectionError) {
    // The server closes the connection part way through: a cut-off head must
    // not pass for a complete answer with an empty body.
    const std::vector<std::string> sent_before_close{
        "HTTP/1.1 200 OK\r\nSer",
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"out\":[",
    };
    for (const std::string& partial : sent_before_close) {
        SCOPED_TRACE(partial);
        LoopbackHttpServer server;
        server.push(LoopbackHttpServer::Reply{partial, false});
        // Both limits are 5s, so the server's close, not a time-out, is what ends each read.
        HttpsSession session(HttpsOptions{HttpsLimits{5s, 5s}, std::nullopt});
        const std::string url = server.base_url() + "/client/login";
        try {
            const HttpsResponse response = session.post_multipart(url, {{"x", "1"}}, {});
            ADD_FAILURE() << "no error; status " << response.status << ", body " << response.body;
        } catch (const HttpsError& error) {
            EXPECT_EQ(error.kind(), HttpsError::Kind::connection);
            EXPECT_THAT(error.what(), HasSubstr("Die Verbindung zu " + url + " ist fehlgeschlagen ("));
        }
    }
}

// The server is destroyed at the end of this block, so nothing listens on its port and the
// connection is refused.
TEST(HttpsTransport, RefusedConnectionIsAConnectionError) {
    int port = 0;
    {
        LoopbackHttpServer closed;
        port = closed.port();
    }
    HttpsSession session;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/enter/enter";
    try {
        session.post_multipart(url, {{"x", "1"}}, {});
        FAIL() << "no error";
    } catch (const HttpsError& error) {
        EXPECT_EQ(error.kind(), HttpsError::Kind::connection);
        EXPECT_THAT(error.what(), HasSubstr("Die Verbindung zu " + url + " ist fehlgeschlagen"));
    }
}

// The URL is https while the server speaks plain HTTP. The error must still be the certificate
// kind and name the unreadable file, not a failed handshake.
TEST(HttpsTransport, UnreadableExtraCertificateFileFailsTheRequest) {
    LoopbackHttpServer server;
    quellmar::testing::TempFolder folder;
    const auto missing = folder.path() / "fehlt.pem";
    HttpsSession session(HttpsOptions{{}, missing});
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/enter/enter";
    try {
        session.post_multipart(url, {{"x", "1"}}, {});
        FAIL() << "no error";
    } catch (const HttpsError& error) {
        EXPECT_EQ(error.kind(), HttpsError::Kind::certificate);
        EXPECT_EQ(std::string(error.what()),
                  "Die Zertifikatsdatei " + missing.string() + " konnte nicht gelesen werden.");
    }
}

}  // namespace
}  // namespace quellmar::platform
