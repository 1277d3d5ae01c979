// Digest and base64 results must be the same on every system: journey keys
// stored by one build are looked up by another.
#include "platform/crypto.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellmar::platform {
namespace {

// Renders the digest as lower-case hex, high nibble first, two characters per byte.
std::string hex(const std::array<unsigned char, SHA256_SIZE>& digest) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : digest) {
        text.push_back(HEX[byte >> 4]);
        text.push_back(HEX[byte & 0x0F]);
    }
    return text;
}

// The cases cover empty input, input spanning more than one block, non-ASCII bytes and a million
// bytes. The failure message shows only the first 60 characters of the input.
TEST(Crypto, Sha256MatchesKnownDigests) {
    struct Case { std::string input; std::string digest; };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"F\xC3\xB6hr\xE2\x80\x93" "Amrum \xF0\x9F\x9A\xA2",
         "6e9476ccd0ae31de4a73dbfc715452f87c3a0c4aeac09e37e102cf0fa4c93734"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(sha256(c.input)), c.digest) << c.input.substr(0, 60);
}

// One or two leftover bytes are padded with "=". The bytes FB FF show that the alphabet uses "+"
// and "/". The 60 counting bytes give 80 characters on a single line, so an encoder that wrapped
// lines would insert a break.
TEST(Crypto, Base64PadsAndNeverBreaksLines) {
    std::vector<unsigned char> counting;
    for (unsigned char byte = 0; byte < 60; ++byte) counting.push_back(byte);
    struct Case { std::vector<unsigned char> bytes; std::string expected; };
    const Case cases[] = {
        {{}, ""},
        {{'f'}, "Zg=="},
        {{'f', 'o'}, "Zm8="},
        {{'f', 'o', 'o'}, "Zm9v"},
        {{'f', 'o', 'o', 'b', 'a'}, "Zm9vYmE="},
        {{0xFB, 0xFF}, "+/8="},
        {counting, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7"},
    };
    // The expected text labels failures because the raw bytes may not print.
    for (const auto& c : cases) EXPECT_EQ(base64_encode(c.bytes), c.expected) << c.expected;
}

}  // namespace
}  // namespace quellmar::platform
