#include "web/origin_policy.hpp"

#include <gtest/gtest.h>

namespace quellmar::web {
namespace {

// The private-network suffix is passed in, and a longer foreign name that merely contains
// home.arpa does not match it.
constexpr std::string_view SUFFIX = ".home.arpa";

TEST(OriginPolicy, AllowsOnlyLocalPagesAndThePrivateNetwork) {
    struct Case { std::string_view origin; int port; std::string_view client; bool allowed; };
    // A port must be all digits, within range, and equal to the server's port or to 3000. IPv6
    // loopback, https to localhost, "null" and an https origin with an empty host are refused.
    const Case cases[] = {
        {"", 8765, "127.0.0.1", true},
        {"http://127.0.0.1:8765", 8765, "127.0.0.1", true},
        {"http://localhost:8765", 8765, "127.0.0.1", true},
        {"HTTP://LOCALHOST:8765", 8765, "127.0.0.1", true},
        {"http://localhost:3000", 8766, "127.0.0.1", true},
        {"http://localhost:8765", 8766, "127.0.0.1", false},
        {"http://localhost", 8765, "127.0.0.1", false},
        {"http://localhost:", 8765, "127.0.0.1", false},
        {"http://localhost:80", 8765, "127.0.0.1", false},
        {"http://localhost:87a5", 8765, "127.0.0.1", false},
        {"http://localhost:99999", 8765, "127.0.0.1", false},
        {"http://[::1]:8765", 8765, "127.0.0.1", false},
        {"https://localhost:8765", 8765, "127.0.0.1", false},
        {"null", 8765, "127.0.0.1", false},
        {"http://evil.example:8765", 8765, "127.0.0.1", false},
        {"https://nas.home.arpa", 8765, "127.0.0.1", true},
        {"https://NAS.Home.Arpa:8443", 8765, "::1", true},
        {"https://nas.home.arpa", 8765, "192.168.1.20", false},
        {"http://nas.home.arpa", 8765, "127.0.0.1", false},
        {"https://home.arpa.evil.example", 8765, "127.0.0.1", false},
        {"https://", 8765, "127.0.0.1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(origin_is_allowed(c.origin, c.port, c.client, SUFFIX), c.allowed)
            << c.origin << " on port " << c.port << " from " << c.client;
    }
}

TEST(HostCheck, NamesOnlyTheLocalServerByExactText) {
    struct Case { std::string_view host; std::string_view client; bool allowed; };
    const Case cases[] = {
        {"127.0.0.1:8765", "127.0.0.1", true},
        {"localhost:8765", "127.0.0.1", true},
        {"LOCALHOST:8765", "127.0.0.1", true},
        {"127.0.0.1:3000", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.1", false},
        {"127.0.0.1:80", "127.0.0.1", false},
        {"127.0.0.1:08765", "127.0.0.1", false},
        {"127.0.0.1:8765 ", "127.0.0.1", false},
        {"evil.example:8765", "127.0.0.1", false},
        {"localhost.evil.example:8765", "127.0.0.1", false},
        {"127.0.0.1.nip.example:8765", "127.0.0.1", false},
        {"[::1]:8765", "127.0.0.1", false},
        {"nas.home.arpa", "127.0.0.1", true},
        {"nas.home.arpa:8443", "127.0.0.1", true},
        {"nas.home.arpa", "10.0.0.5", false},
        {"", "127.0.0.1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host_is_allowed(c.host, 8765, c.client, SUFFIX), c.allowed) << '"' << c.host << '"';
    }
}

}  // namespace
}  // namespace quellmar::web
