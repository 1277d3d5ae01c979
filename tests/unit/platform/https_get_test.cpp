// The session's GET: it follows redirects to https addresses only, and a
// session that has followed one still hands a POST's redirect back unfollowed.
#include "platform/https_transport.hpp"

#include "support/loopback_http_server.hpp"
#include "support/loopback_https_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quellmar::platform {
namespace {

using quellmar::testing::LoopbackHttpServer;
using quellmar::testing::LoopbackHttpsServer;
using ::testing::HasSubstr;

// One session makes three requests. The GET follows a 301 to a relative Location, resolved against
// the https base, and effective_url reports where it ended. The following POST on the same session
// must still get its 302 back as is.
TEST(HttpsGet, FollowsHttpsRedirectAndPostsAfterwardStillDoNot) {
    LoopbackHttpsServer server;
    server.push(LoopbackHttpServer::answer(301, "Moved Permanently", "", "Location: /ziel?x=1\r\n"));
    server.push(LoopbackHttpServer::answer(200, "OK", "{\"ok\":1}"));
    server.push(LoopbackHttpServer::answer(302, "Found", "{\"n\":2}", "Location: /anderswo\r\n"));
    // Default limits, plus the loopback server's certificate file, so that its certificate
    // verifies.
    HttpsSession session(HttpsOptions{{}, server.ca_file()});

    const HttpsResponse got = session.get(server.base_url() + "/start");
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "{\"ok\":1}");
    EXPECT_EQ(got.effective_url, server.base_url() + "/ziel?x=1");

    const HttpsResponse posted = session.post_multipart(server.base_url() + "/enter/enter", {{"x", "1"}}, {});
    EXPECT_EQ(posted.status, 302);
    EXPECT_EQ(posted.body, "{\"n\":2}");

    const auto requests = server.requests();
    // Exactly three requests: "/anderswo" from the POST's 302 is never fetched.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_THAT(requests[0], HasSubstr("GET /start HTTP/1.1\r\n"));
    EXPECT_THAT(requests[1], HasSubstr("GET /ziel?x=1 HTTP/1.1\r\n"));
    EXPECT_THAT(requests[2], HasSubstr("POST /enter/enter HTTP/1.1\r\n"));
}

// Both a plain http address and an ftp address are refused. The error names the original address
// and the refused one.
TEST(HttpsGet, RedirectToAnotherSchemeIsRefused) {
    // A plain first address is the caller's choice; a plain redirect never is.
    LoopbackHttpServer target;
    const std::vector<std::string> locations{target.base_url() + "/version.json", "ftp://127.0.0.1/version.json"};
    for (const std::string& location : locations) {
        // SCOPED_TRACE tags each failure with the location under test.
        SCOPED_TRACE(location);
        LoopbackHttpsServer server;
        server.push(LoopbackHttpServer::answer(302, "Found", "", "Location: " + location + "\r\n"));
        HttpsSession session(HttpsOptions{{}, server.ca_file()});
        const std::string url = server.base_url() + "/version.json";
        try {
            session.get(url);
            ADD_FAILURE() << "no error";
        } catch (const HttpsError& error) {
            EXPECT_EQ(std::string(error.what()), "Die Weiterleitung von " + url + " nach " + location +
                                                     " wurde abgelehnt, weil sie nicht über HTTPS führt.");
        }
    }
    // The plain http target must never be contacted, so the refusal comes before any connection is
    // made.
    EXPECT_TRUE(target.requests().empty());
}

}  // namespace
}  // namespace quellmar::platform
