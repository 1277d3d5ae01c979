/*
 * Checks that parse_whole_number accepts an optional single sign, ASCII digits with leading zeros
 * and surrounding white space, including the Unicode spaces listed, over the full int64 range, and
 * that it refuses every other text, including non-ASCII digits, embedded NULs and values one past
 * either end of that range.
 */
#include "frame/numbers.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace quellmar::frame {
namespace {

TEST(WholeNumber, AcceptsSignedAsciiDigitsWithWhiteSpaceAround) {
    struct Case { std::string text; std::int64_t expected; };
    const Case cases[] = {
        {"5", 5},
        {"+5", 5},
        {"-5", -5},
        {"007", 7},
        {"-0", 0},
        {" \t42\n", 42},
        {"\xC2\xA0" "42\xE2\x80\x83", 42},  // no-break space, em space
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : cases) {
        const auto value = parse_whole_number(c.text);
        // ASSERT ends the test on an empty result, so the dereference on the next line never runs
        // without a value.
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(*value, c.expected) << c.text;
    }
}

TEST(WholeNumber, RefusesEverythingElse) {
    // The NUL case is built with an explicit length of 2 so the zero byte stays in the string
    // instead of ending it.
    const std::string cases[] = {
        "", "   ", "+", "-", "+-5", "--5", "- 5", "5 5", "5.0", "1_000", "1e3", "0x10", "abc", "5a",
        "\xD9\xA3",          // Arabic-Indic digit three
        "\xEF\xBC\x91",      // fullwidth digit one
        std::string("5\0", 2),
        "9223372036854775808", "-9223372036854775809", "99999999999999999999999",
    };
    for (const auto& text : cases) EXPECT_FALSE(parse_whole_number(text).has_value()) << text;
}

}  // namespace
}  // namespace quellmar::frame
