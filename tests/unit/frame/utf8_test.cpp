/*
 * Checks the UTF-8 helpers: invalid bytes are replaced, Unicode white space is trimmed, and text
 * is counted and cut by code point rather than by byte.
 */
#include "frame/utf8.hpp"

#include <gtest/gtest.h>

namespace quellmar::frame {
namespace {

// Every bad byte becomes its own replacement character, including each byte of an encoded
// surrogate or an overlong form. is_valid_utf8 must hold exactly when sanitizing leaves the input
// unchanged.
TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
    struct Case { std::string input; std::string expected; };
    const Case cases[] = {
        {"abc", "abc"},
        {"Dageb\xFCll", "Dageb\xEF\xBF\xBDll"},          // Latin-1 byte
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong slash
        {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // cut sequence
        {"F\xC3\xB6hr", "F\xC3\xB6hr"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitize_utf8(c.input), c.expected) << c.input;
        EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << c.input;
    }
}

// White space beyond ASCII is trimmed, including the no-break space, at both ends only; inner
// blanks stay.
TEST(Utf8, TrimsUnicodeWhiteSpaceIncludingNoBreakSpace) {
    EXPECT_EQ(trim_unicode("\xC2\xA0 \t Hooge\xE2\x80\x83\n"), "Hooge");
    EXPECT_EQ(trim_unicode(" \xC2\xA0 "), "");
    EXPECT_EQ(trim_unicode("a b"), "a b");
}

// The ten bytes hold six code points (1 + 2 + 3 + 4 bytes). Cutting at 2 keeps three bytes, and
// asking for more than exist returns the whole text.
TEST(Utf8, CountsAndCutsByCodePoints) {
    const std::string text = "L\xC3\xA4nge\xF0\x9F\x9A\xA2";  // Länge + ship
    EXPECT_EQ(code_point_count(text), 6u);
    EXPECT_EQ(first_code_points(text, 2), "L\xC3\xA4");
    EXPECT_EQ(first_code_points(text, 10), text);
}

}  // namespace
}  // namespace quellmar::frame
