// The booking list's loose texts: dates in German and ISO forms, fields by
// alternative names, and the one-minute-late clock values of the portal.
#include "core/bookings/first_value.hpp"
#include "core/bookings/iso_date.hpp"
#include "core/bookings/online_time.hpp"

#include <gtest/gtest.h>

namespace quellmar::core {
namespace {

using nlohmann::ordered_json;

// Pairs a raw text with the expected result; an empty expectation means the input is rejected.
struct TextCase {
    const char* input;
    const char* expected;
};

// Accepted are day.month with a two- or four-digit year and year-month-day, each part one or two
// digits, with outer whitespace including a no-break space trimmed; two-digit years 69 to 99 fall
// in the 1900s and 00 to 68 in the 2000s; impossible days such as 29.02.2023 and year 0000 are
// rejected.
TEST(IsoDate, ReadsTheThreeFormsAndNothingElse) {
    const TextCase cases[] = {
        {"14.07.25", "2025-07-14"},
        {"14.7.2025", "2025-07-14"},
        {"2025-07-14", "2025-07-14"},
        {"2025-7-4", "2025-07-04"},
        {" 14.07.2025 \u00a0", "2025-07-14"},
        {"01.01.69", "1969-01-01"},
        {"31.12.68", "2068-12-31"},
        {"1.1.00", "2000-01-01"},
        {"29.02.2024", "2024-02-29"},
        // A one-digit day may carry a blank in front, as the old importer allowed.
        {"2025-07- 4", "2025-07-04"},
        {"29.02.2023", ""},
        {"31.02.2025", ""},
        {"14.07.25 0", ""},
        {"14-07-2025", ""},
        {"2025/07/14", ""},
        {"0000-01-01", ""},
        {"14.07.025", ""},
        {"014.07.2025", ""},
        {"7.14.2025", ""},
        {"2025-14-07", ""},
        {"2025-07-14T08:00", ""},
        {"", ""},
        // Digits are ASCII only.
        {"\u0661\u0664.07.2025", ""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(iso_date(c.input), c.expected) << c.input;
}

// Only H:MM or HH:MM texts change: a minute one past a multiple of five is lowered by one and a
// one-digit hour gets a leading zero, with no range check (7:96 gives 07:95); every other text
// comes back only trimmed.
TEST(OnlineTime, LowersMinutesOneAfterTheGridAndPadsTheHour) {
    const TextCase cases[] = {
        {"9:01", "09:00"},   {"9:06", "09:05"},     {"9:05", "09:05"},    {"9:11", "09:10"},
        {" 7:16 ", "07:15"}, {"23:56", "23:55"},    {"0:00", "00:00"},    {"7:96", "07:95"},
        {"99:99", "99:99"},  {"09:05:00", "09:05:00"}, {"7:5", "7:5"},    {"123:45", "123:45"},
        {" 08:00 Uhr ", "08:00 Uhr"}, {"", ""},      {":05", ":05"},      {"\u0669:01", "\u0669:01"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(online_time(c.input), c.expected) << c.input;
}

// Keys are tried in the given order; missing keys, null, empty strings, objects and arrays are
// skipped; the first other value is taken and trimmed, so "blanks" yields "" and stops before
// "padded"; booleans read True or False, a whole float keeps its ".0", and a non-object item
// yields "".
TEST(FirstValue, TakesTheFirstPlainValueInKeyOrder) {
    const ordered_json item = ordered_json::parse(R"({
        "null": null, "empty": "", "object": {"a": 1}, "array": [1], "blanks": "   ",
        "padded": "  Dagebüll ", "int": 4711, "float": 4.5, "whole_float": 45.0, "true": true, "false": false,
        "zero": 0})");
    struct Case {
        std::initializer_list<std::string_view> keys;
        const char* expected;
    };
    const Case cases[] = {
        {{"missing", "null", "empty", "object", "array", "padded"}, "Dagebüll"},
        {{"blanks", "padded"}, ""},
        {{"int"}, "4711"},
        {{"float"}, "4.5"},
        {{"whole_float"}, "45.0"},
        {{"true"}, "True"},
        {{"false", "int"}, "False"},
        {{"zero", "int"}, "0"},
        {{"null", "object", "array"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(first_value(item, c.keys), c.expected) << c.expected;
    EXPECT_EQ(first_value(ordered_json::array({1}), {"0"}), "");
}

}  // namespace
}  // namespace quellmar::core
