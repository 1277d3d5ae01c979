#include "web/legacy_redirect.hpp"

#include <gtest/gtest.h>

namespace quellmar::web {
namespace {

TEST(LegacyRedirect, SendsPathAndQueryOnToTheCurrentPort) {
    struct Case { std::string method; std::string target; int status; std::string location; };
    const Case cases[] = {
        {"GET", "/index.html?x=1", 307, "http://127.0.0.1:8765/index.html?x=1"},
        {"HEAD", "/", 307, "http://127.0.0.1:8765/"},
        {"GET", "http://example.org/a?b=c", 307, "http://127.0.0.1:8765/"},
        {"GET", "*", 307, "http://127.0.0.1:8765/"},
        {"POST", "/api/watches", 501, ""},
        {"get", "/", 501, ""},
    };
    LegacyRedirectHandler handler(8765);
    for (const auto& c : cases) {
        RequestHead head;
        head.method = c.method;
        head.target = c.target;
        // The body reader returns nothing, since none of these requests has a body.
        const HttpAnswer answer = handler.handle(head, [](std::size_t) { return std::string(); });
        EXPECT_EQ(answer.status, c.status) << c.target;
        if (c.status != 307) continue;
        EXPECT_EQ(answer.body, "");
        EXPECT_EQ(answer.headers, (std::vector<std::pair<std::string, std::string>>{
                                      {"Location", c.location}, {"Cache-Control", "no-store"}}));
    }
}

}  // namespace
}  // namespace quellmar::web
