// The gateway transport: addresses from the environment, the portal headers
// on the wire, and which statuses count as failures.
#include "core/gateway/faehre_provider.hpp"

#include "support/loopback_http_server.hpp"
#include "support/sandbox.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quellmar::core {
namespace {

using quellmar::testing::LoopbackHttpServer;
using quellmar::testing::ScopedEnv;
using ::testing::HasSubstr;

// A trailing slash on the gateway URL is dropped. The source URL is the portal origin plus
// "/buchen".
TEST(FaehreProvider, AddressesFollowTheEnvironmentWithoutTrailingSlash) {
    ScopedEnv gateway_env("QUELLMAR_GATEWAY_URL", "https://gw.test/");
    ScopedEnv origin_env("QUELLMAR_PORTAL_ORIGIN", "https://portal.test");
    EXPECT_EQ(gateway(), "https://gw.test");
    EXPECT_EQ(origin(), "https://portal.test");
    EXPECT_EQ(source_url(), "https://portal.test/buchen");
}

// The loopback server answers 404. post() hands that answer back without throwing.
TEST(FaehreProvider, PostsToTheGatewayWithPortalOriginAndReferer) {
    LoopbackHttpServer server;
    server.push(LoopbackHttpServer::answer(404, "Not Found", "{\"x\":1}"));
    ScopedEnv gateway_env("QUELLMAR_GATEWAY_URL", server.base_url());
    ScopedEnv origin_env("QUELLMAR_PORTAL_ORIGIN", "https://portal.test");
    // Unsets the CA file, so the plain-HTTP loopback request is not given one.
    ScopedEnv ca_env("QUELLMAR_CA_FILE", std::nullopt);
    const std::unique_ptr<GatewaySession> session = new_gateway_session();
    const GatewayResponse response = session->post("/enter/enter", {{"name", "value"}});

    // The answer comes back whatever its status; the caller decides.
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, "{\"x\":1}");
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string request = server.requests()[0];
    EXPECT_TRUE(request.starts_with("POST /enter/enter HTTP/1.1\r\n"));
    // The Origin header is the bare portal origin, while Referer is that origin with a trailing
    // slash.
    EXPECT_THAT(request, HasSubstr("\r\nOrigin: https://portal.test\r\n"));
    EXPECT_THAT(request, HasSubstr("\r\nReferer: https://portal.test/\r\n"));
}

// check_status passes every 2xx and throws GatewayHttpError for everything else, including
// redirects. The message names the URL, the status and the reason in brackets. When the reason is
// empty, as for 599, the brackets are left out.
TEST(FaehreProvider, OnlyTwoHundredsPassTheStatusCheck) {
    struct Case {
        long status;
        std::string reason;
        std::string message;  // empty: passes
    };
    const std::vector<Case> cases{
        {200, "OK", ""},
        {204, "No Content", ""},
        {301, "Moved Permanently",
         "Das Gateway hat auf https://gw.test/client/login mit HTTP-Status 301 (Moved Permanently) geantwortet."},
        {404, "Not Found",
         "Das Gateway hat auf https://gw.test/client/login mit HTTP-Status 404 (Not Found) geantwortet."},
        {599, "", "Das Gateway hat auf https://gw.test/client/login mit HTTP-Status 599 geantwortet."},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.status);
        // The fields are status, reason, body and URL. Only status and reason affect the check.
        const GatewayResponse response{item.status, item.reason, "{}", "https://gw.test/client/login"};
        if (item.message.empty()) {
            EXPECT_NO_THROW(check_status(response, "https://gw.test/client/login"));
            continue;
        }
        try {
            check_status(response, "https://gw.test/client/login");
            ADD_FAILURE() << "no error";
        } catch (const GatewayHttpError& error) {
            EXPECT_EQ(std::string(error.what()), item.message);
            EXPECT_EQ(error.status(), item.status);
        }
    }
}

}  // namespace
}  // namespace quellmar::core
