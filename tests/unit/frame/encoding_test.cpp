/*
 * Checks the unpadded URL-safe Base64 encoder and the CSRF token maker: exact encodings for every
 * input length remainder, and token length, alphabet and uniqueness.
 */
#include "frame/encoding.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quellmar::frame {
namespace {

TEST(Encoding, Base64UrlUsesUrlAlphabetWithoutPadding) {
    struct Case { std::vector<unsigned char> bytes; std::string expected; };
    // With padding dropped, one byte gives two characters, two bytes give three and three bytes
    // give four; 0xFB 0xFF shows '-' and '_' taking the places of '+' and '/'.
    const Case cases[] = {
        {{}, ""},
        {{'f'}, "Zg"},
        {{'f', 'o'}, "Zm8"},
        {{'f', 'o', 'o'}, "Zm9v"},
        {{'f', 'o', 'o', 'b'}, "Zm9vYg"},
        {{0xFB, 0xFF}, "-_8"},
        {{0xFB, 0xEF, 0xBE}, "----"},
        {{0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF}, "-vv8_f7_"},
    };
    for (const auto& c : cases) EXPECT_EQ(base64url_nopad(c.bytes), c.expected) << c.expected;
}

TEST(Encoding, CsrfTokensAre43UrlSafeCharactersAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string token = new_csrf_token();
        ASSERT_EQ(token.size(), 43u);
        EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos)
            << token;
        seen.insert(token);
    }
    // Twenty calls must give twenty different tokens; a repeating generator would shrink the set.
    EXPECT_EQ(seen.size(), 20u);
}

}  // namespace
}  // namespace quellmar::frame
