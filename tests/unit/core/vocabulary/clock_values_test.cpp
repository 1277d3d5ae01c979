/*
 * Tests the clock and date helpers. clock_parts and clock_minutes read only an hour and a
 * two-digit minute in ASCII digits, with surrounding white space allowed. The display helpers
 * strip leading zeros or write a German weekday and date, and return unreadable text unchanged.
 * display_query_timestamp moves stamps that carry an offset into local time. parse_display_date
 * reads ISO and displayed dates, and throws ValidationError naming the trimmed text.
 */
#include "core/vocabulary/clock_values.hpp"

#include <gtest/gtest.h>

#include "frame/errors.hpp"
#include "unit/frame/scoped_time_zone.hpp"

namespace quellmar::core {
namespace {

using frame::Date;

// The hour must be one or two digits in 0..23 and the minute exactly two digits in 0..59. A
// trailing word, another separator, a sign or an inner space gives nullopt.
TEST(ClockValues, ReadsHourAndMinuteOnly) {
    struct Case { std::string_view text; std::optional<ClockTime> parts; };
    const Case cases[] = {
        {"7:05", ClockTime{7, 5}},
        {"07:05", ClockTime{7, 5}},
        {"  7:05 \t", ClockTime{7, 5}},
        {"\xC2\xA0" "7:05\n", ClockTime{7, 5}},
        {"0:00", ClockTime{0, 0}},
        {"23:59", ClockTime{23, 59}},
        {"\xEF\xBC\x90\xEF\xBC\x97:\xEF\xBC\x90\xEF\xBC\x95", std::nullopt},  // fullwidth digits are no digits here
        {"24:00", std::nullopt},
        {"7:60", std::nullopt},
        {"7:5", std::nullopt},
        {"7:055", std::nullopt},
        {"123:45", std::nullopt},
        {"7:05 Uhr", std::nullopt},
        {"7.05", std::nullopt},
        {":05", std::nullopt},
        {"7 :05", std::nullopt},
        {"-7:05", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clock_parts(c.text), c.parts) << c.text;
        // clock_minutes must agree with clock_parts as hour*60+minute. For example, 7:05 gives
        // 7*60+5 = 425, and both are nullopt together.
        const std::optional<int> minutes =
            c.parts ? std::optional<int>(c.parts->hour * 60 + c.parts->minute) : std::nullopt;
        EXPECT_EQ(clock_minutes(c.text), minutes) << c.text;
    }
    // The largest accepted value is 23*60+59 = 1439.
    EXPECT_EQ(clock_minutes("23:59"), 1439);
}

// Only valid times lose the leading hour zero and the outer white space. Invalid ones such as
// 24:00 or 7:5 come back exactly as given, spaces included.
TEST(ClockValues, DisplaysValidClockTimesWithoutLeadingZero) {
    struct Case { std::string_view text; std::string_view shown; };
    const Case cases[] = {
        {"07:05", "7:05"}, {"00:30", "0:30"}, {" 14:03 ", "14:03"}, {"23:59", "23:59"},
        {"24:00", "24:00"}, {"7:5", "7:5"},  {"morgen", "morgen"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(display_clock(c.text), c.shown) << c.text;
}

// Calendar, compact and ISO week dates are read from the start of the text, and a time or letter
// after a dashed date is ignored. A week without a day means its Monday, which may fall in the
// previous year. A leading space, extra digits after a compact date, an impossible day and the
// multibyte case all leave the text unchanged.
TEST(DisplayWeekdayDate, WeekdayAndGermanDateOrTextUnchanged) {
    struct Case { std::string_view text; std::string_view shown; };
    const Case cases[] = {
        {"2025-06-01", "So 01.06.2025"},
        {"2025-06-01T10:00", "So 01.06.2025"},
        {"20250601", "So 01.06.2025"},
        {"20250601T10:00", "So 01.06.2025"},
        {"2025060199", "2025060199"},
        {"2025-W22-7", "So 01.06.2025"},
        {"2025W01", "Mo 30.12.2024"},
        {"2020-W53-7", "So 03.01.2021"},
        {"2024-02-29x", "Do 29.02.2024"},
        {"2025-06-04", "Mi 04.06.2025"},
        {"2025-02-29", "2025-02-29"},
        {"morgen", "morgen"},
        {"20250601\xC3\xA4 mehr", "20250601\xC3\xA4 mehr"},  // ten characters, eleven bytes
        {" 2025-06-01", " 2025-06-01"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(display_weekday_date(c.text), c.shown) << c.text;

    // The Date overload, covering each remaining weekday plus a three-digit year that is padded to
    // four digits.
    const std::pair<Date, std::string_view> dates[] = {
        {{2025, 6, 2}, "Mo 02.06.2025"}, {{2025, 6, 3}, "Di 03.06.2025"},
        {{2025, 6, 5}, "Do 05.06.2025"}, {{2025, 6, 6}, "Fr 06.06.2025"},
        {{2025, 6, 7}, "Sa 07.06.2025"}, {{999, 1, 1}, "Di 01.01.0999"},
    };
    // Structured bindings split each pair into the date and its expected text.
    for (const auto& [date, shown] : dates) EXPECT_EQ(display_weekday_date(date), shown);
}

// Runs under ScopedTimeZone with BERLIN_ZONE. A stamp at 12:03:59 with +00:00 shows 14:03 in
// summer, because seconds are dropped rather than rounded. 23:30 at -05:00 is 04:30 UTC on the
// next day, which shows as 05:30 in winter.
TEST(DisplayQueryTimestamp, LocalTimeForStampsWithOffset) {
    const test_support::ScopedTimeZone berlin(test_support::BERLIN_ZONE);
    struct Case { std::string_view text; std::string_view shown; };
    const Case cases[] = {
        {"2025-06-01T12:03:59+00:00", "01.06.2025 um 14:03 Uhr"},
        {"2025-06-01T12:03:59Z", "01.06.2025 um 14:03 Uhr"},
        {"2025-06-01 14:03:07.123456+02:00", "01.06.2025 um 14:03 Uhr"},
        {"2025-01-15T23:30:00-05:00", "16.01.2025 um 05:30 Uhr"},
#ifndef _WIN32
        // Both sides of the switch back to winter time (Windows has its own dates).
        {"2025-10-26T00:30:00Z", "26.10.2025 um 02:30 Uhr"},
        {"2025-10-26T01:30:00Z", "26.10.2025 um 02:30 Uhr"},
#endif
        // Without offset: shown as it is.
        {"2025-06-01T12:03", "01.06.2025 um 12:03 Uhr"},
        {"2025-06-01T14:03:07.5", "01.06.2025 um 14:03 Uhr"},
        {"2025-06-01", "01.06.2025 um 00:00 Uhr"},
        {"2025-W22-7T08:15", "01.06.2025 um 08:15 Uhr"},
        // Unreadable: unchanged, also the "Z" it carried.
        {"gestern", "gestern"},
        {"2025-06-01T25:00", "2025-06-01T25:00"},
        {"2025-06-01T12:00ZZ", "2025-06-01T12:00ZZ"},
        {" ", " "},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(display_query_timestamp(c.text), c.shown) << c.text;

    // With 0 as the last field the value is UTC, so 22:15 plus the two summer hours becomes 00:15
    // on the following day. With nullopt, the same clock time is shown unshifted.
    const frame::DateTime utc{{2025, 6, 1}, 22, 15, 0, 0, 0};
    EXPECT_EQ(display_query_timestamp(utc), "02.06.2025 um 00:15 Uhr");
    const frame::DateTime local{{2025, 6, 1}, 22, 15, 0, 0, std::nullopt};
    EXPECT_EQ(display_query_timestamp(local), "01.06.2025 um 22:15 Uhr");
}

// Accepts ISO forms and dd.mm.yyyy within surrounding words, after outer white space is trimmed.
// The 101.06.2025 case shows that extra leading digits before the day still yield the date.
TEST(ParseDisplayDate, ReadsIsoAndDisplayedDates) {
    struct Case { std::string_view text; Date expected; };
    const Case cases[] = {
        {"So 01.06.2025", {2025, 6, 1}},
        {"2025-06-01", {2025, 6, 1}},
        {"  2025-06-01T10:00  ", {2025, 6, 1}},
        {"20250601", {2025, 6, 1}},
        {"2025-W22-7", {2025, 6, 1}},
        {"01.06.2025", {2025, 6, 1}},
        {"\tAbfahrt am 29.02.2024 ", {2024, 2, 29}},
        {"101.06.2025", {2025, 6, 1}},
        {"20250601T10:00", {2025, 6, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_display_date(c.text), c.expected) << c.text;
    // The Date overload returns the date unchanged.
    EXPECT_EQ(parse_display_date(Date{2025, 6, 1}), (Date{2025, 6, 1}));
}

// A single-digit day, an impossible day, trailing words, dashes instead of dots, a zero day or
// year, non-ASCII digits and too many digits all throw. The message always ends with the trimmed
// text.
TEST(ParseDisplayDate, FailsNamingTheTrimmedText) {
    struct Case { std::string_view text; std::string_view message; };
    const Case cases[] = {
        {"1.6.2025", "Ungültiges Datum: 1.6.2025"},
        {"  31.02.2025 ", "Ungültiges Datum: 31.02.2025"},
        {"2025-02-29", "Ungültiges Datum: 2025-02-29"},
        {"01.06.2025 Uhr", "Ungültiges Datum: 01.06.2025 Uhr"},
        {"01-06-2025", "Ungültiges Datum: 01-06-2025"},
        {"00.01.2025", "Ungültiges Datum: 00.01.2025"},
        {"01.01.0000", "Ungültiges Datum: 01.01.0000"},
        {"", "Ungültiges Datum: "},
        {"So \xD9\xA0\xD9\xA1.06.2025", "Ungültiges Datum: So \xD9\xA0\xD9\xA1.06.2025"},  // Arabic-Indic digits
        {"2025060199", "Ungültiges Datum: 2025060199"},
    };
    // ADD_FAILURE marks a case that did not throw. An exception of another type would escape the
    // catch and fail the test.
    for (const auto& c : cases) {
        try {
            parse_display_date(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ValidationError& error) {
            EXPECT_EQ(error.what(), c.message) << c.text;
        }
    }
}

}  // namespace
}  // namespace quellmar::core
