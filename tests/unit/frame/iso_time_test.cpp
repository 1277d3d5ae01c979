/*
 * Checks the calendar layer: parsing of calendar dates and ISO week dates, day counts around
 * 1970-01-01 in both directions, weekdays counted from Monday as 0, adding days, validity limits
 * of years 1 to 9999, and the date-time form with an optional time, fraction and UTC offset.
 * Offsets are held in seconds, and a missing offset means local time. For that reason the zone
 * tests pin the process zone with ScopedTimeZone before converting to local time or to
 * system_clock instants.
 */
#include "frame/iso_time.hpp"

#include <gtest/gtest.h>

#include "unit/frame/scoped_time_zone.hpp"

namespace quellmar::frame {
namespace {

using std::chrono::system_clock;

TEST(IsoDate, AcceptsTheFormsStoredDatesComeIn) {
    // Each case maps accepted text to the date it must yield, and week forms follow ISO 8601
    // weeks, where week 1 holds the year's first Thursday. Example: 2025 starts on a Wednesday, so
    // week 1 starts on Monday 2024-12-30. Week 22 starts 21 weeks later, on 2025-05-26, and day 7
    // of it is 2025-06-01.
    struct Case { std::string_view text; Date expected; };
    const Case cases[] = {
        {"2025-06-01", {2025, 6, 1}},
        {"20250601", {2025, 6, 1}},
        {"2025-W22-7", {2025, 6, 1}},
        {"2025W227", {2025, 6, 1}},
        {"2025-W22", {2025, 5, 26}},  // week without day: its Monday
        {"2025W22", {2025, 5, 26}},
        {"2025W01", {2024, 12, 30}},  // week 1 may start in the year before
        {"1999W521", {1999, 12, 27}},
        {"2020-W53-7", {2021, 1, 3}},  // 2020 starts on a Wednesday and is a leap year
        {"2026-W53-1", {2026, 12, 28}},  // 2026 starts on a Thursday
        {"2004-W53-7", {2005, 1, 2}},
        {"2024-02-29", {2024, 2, 29}},
        {"0001-01-01", {1, 1, 1}},
        {"0001-W01-1", {1, 1, 1}},
        {"9999-12-31", {9999, 12, 31}},
        {"9999-W52-5", {9999, 12, 31}},
    };
    for (const auto& c : cases) {
        const auto date = parse_iso_date(c.text);
        // ASSERT ends the test at the first refused text, because the next line dereferences the
        // optional.
        ASSERT_TRUE(date.has_value()) << c.text;
        EXPECT_EQ(*date, c.expected) << c.text;
    }
}

TEST(IsoDate, RefusesMalformedAndNonexistentDates) {
    // The refused texts cover wrong digit counts, mixed extended and basic forms, stray leading or
    // trailing bytes, a sign, time parts, out-of-range fields and non-ASCII digits. A week 53
    // exists only in years that start on a Thursday, or leap years that start on a Wednesday,
    // which rules it out for 2025. 9999-W52-7 falls two days after 9999-12-31, which is W52-5.
    const std::string_view refused[] = {
        "", "2025", "2025-6-1", "2025-06-1x", "2025-0601", "202506-01", "2025/06/01",
        "2025-06-01 ", "20250601 ", "2025060199", "20250601T1", "2025W227xx", "20250601\xC3\xA4", "2025-06-01T10:00", " 2025-06-01", "+025-06-01",
        "2025-W2212", "2025-W22x7", "2025W22X", "2025-W22-7x", "2025-W1", "2025W22-7",
        "2025-W00-1", "2025-W22-0", "2025-W22-8", "2025-W53-1",  // 2025 has 52 weeks
        "2025-02-29", "2025-04-31", "2025-13-01", "2025-00-10", "2025-01-00",
        "0000-01-01", "9999-W52-7",  // years 0 and 10000 do not exist here
        "2025-06-0\xD9\xA1",         // Arabic-Indic one: only ASCII digits count
        "\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x95-06-01",  // fullwidth 2025
    };
    for (const auto text : refused) {
        EXPECT_FALSE(parse_iso_date(text).has_value()) << text;
    }
}

TEST(CalendarArithmetic, DayCountsWalkEveryDayOfTheRangeInOrder) {
    Date expected{1, 1, 1};
    // Day counts are signed and are zero at 1970-01-01, so the first allowed date lies 719162 days
    // before it.
    const long long first = days_since_epoch(expected);
    EXPECT_EQ(first, -719162);
    long long count = first;
    // The loop walks all 3652059 dates from year 1 to year 9999 and checks both directions of the
    // conversion for each one. The next date comes from days_in_month alone, so the conversion
    // under test cannot confirm itself.
    while (true) {
        ASSERT_EQ(days_since_epoch(expected), count) << format_iso_date(expected);
        ASSERT_EQ(date_from_days(count), expected) << count;
        if (expected == Date{9999, 12, 31}) break;
        // Next day by the calendar rules alone.
        if (expected.day < days_in_month(expected.year, expected.month)) {
            ++expected.day;
        } else if (expected.month < 12) {
            expected = {expected.year, expected.month + 1, 1};
        } else {
            expected = {expected.year + 1, 1, 1};
        }
        ++count;
    }
    // The last date lies 2932896 days after the epoch: 3652059 dates, minus the 719162 before
    // 1970, minus the epoch day itself.
    EXPECT_EQ(count, 2932896);
}

TEST(CalendarArithmetic, WeekdaysAndAddingDays) {
    struct Case { Date date; int weekday; };
    // Weekdays run from Monday as 0 to Sunday as 6. 1970-01-01 was a Thursday, hence 3, and
    // 0001-01-01 is a Monday in the proleptic Gregorian calendar.
    const Case cases[] = {
        {{1970, 1, 1}, 3}, {{2025, 6, 1}, 6}, {{2025, 6, 2}, 0}, {{2000, 2, 29}, 1},
        {{1, 1, 1}, 0},    {{1969, 12, 31}, 2}, {{9999, 12, 31}, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(weekday(c.date), c.weekday) << format_iso_date(c.date);

    // Adding days crosses month and year ends in both directions. 365 days after 2025-06-01 is the
    // same date in 2026, because no 29 February lies between them.
    EXPECT_EQ(add_days({2024, 2, 28}, 1), (Date{2024, 2, 29}));
    EXPECT_EQ(add_days({2025, 2, 28}, 1), (Date{2025, 3, 1}));
    EXPECT_EQ(add_days({2025, 1, 1}, -1), (Date{2024, 12, 31}));
    EXPECT_EQ(add_days({2025, 6, 1}, 365), (Date{2026, 6, 1}));
}

TEST(CalendarArithmetic, ValidDatesAndOrdering) {
    EXPECT_TRUE(is_valid_date(2000, 2, 29));
    // 1900 is divisible by 100 but not by 400, so it has no 29 February, unlike 2000.
    EXPECT_FALSE(is_valid_date(1900, 2, 29));
    EXPECT_FALSE(is_valid_date(2025, 2, 29));
    EXPECT_FALSE(is_valid_date(0, 1, 1));
    EXPECT_FALSE(is_valid_date(10000, 1, 1));
    EXPECT_FALSE(is_valid_date(2025, 12, 32));
    EXPECT_LT((Date{2025, 5, 31}), (Date{2025, 6, 1}));
    EXPECT_LT((Date{2024, 12, 31}), (Date{2025, 1, 1}));
    // Years below 1000 are padded with zeros to four digits.
    EXPECT_EQ(format_iso_date({7, 3, 9}), "0007-03-09");
}

// Builds a DateTime in field order. Leaving offset empty gives a stamp without an offset, which
// the conversions below read as local time.
DateTime stamp(Date date, int hour, int minute, int second = 0, int microsecond = 0,
               std::optional<int> offset = std::nullopt) {
    return DateTime{date, hour, minute, second, microsecond, offset};
}

TEST(IsoDateTime, AcceptsDatesTimesFractionsAndOffsets) {
    struct Case { std::string_view text; DateTime expected; };
    // A bare date becomes midnight, and a blank may replace T. Fractions of one to six digits are
    // padded on the right to microseconds, so .5 is 500000 and .000123 is 123. Offsets become
    // signed seconds: Z is 0, +02:00 is 7200 and -05:30 is -19800.
    const Case cases[] = {
        {"2025-06-01", stamp({2025, 6, 1}, 0, 0)},
        {"2025-W22-7", stamp({2025, 6, 1}, 0, 0)},
        {"2025-06-01T14:03", stamp({2025, 6, 1}, 14, 3)},
        {"2025-06-01 14:03", stamp({2025, 6, 1}, 14, 3)},
        {"20250601T14:03:07", stamp({2025, 6, 1}, 14, 3, 7)},
        {"2025-06-01T14:03:07.5", stamp({2025, 6, 1}, 14, 3, 7, 500000)},
        {"2025-06-01T14:03:07.000123", stamp({2025, 6, 1}, 14, 3, 7, 123)},
        {"2025-06-01T14:03:07Z", stamp({2025, 6, 1}, 14, 3, 7, 0, 0)},
        {"2025-06-01T14:03Z", stamp({2025, 6, 1}, 14, 3, 0, 0, 0)},
        {"2025-06-01T14:03:07+02:00", stamp({2025, 6, 1}, 14, 3, 7, 0, 7200)},
        {"2025-06-01T14:03:07.25-05:30", stamp({2025, 6, 1}, 14, 3, 7, 250000, -19800)},
        {"2025-06-01T00:00+00:00", stamp({2025, 6, 1}, 0, 0, 0, 0, 0)},
        {"2025-06-01T23:59:59.999999+23:59", stamp({2025, 6, 1}, 23, 59, 59, 999999, 86340)},
        {"2025W227 08:15", stamp({2025, 6, 1}, 8, 15)},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_iso_datetime(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        // Printing the parsed value in the failure message shows what a wrong parse produced.
        EXPECT_EQ(*parsed, c.expected) << c.text << " read as " << format_iso_datetime(*parsed);
    }
}

TEST(IsoDateTime, RefusesEverythingOutsideTheForm) {
    // Hours and minutes need two digits each, and seconds are optional. An offset needs a time and
    // the colon form +HH:MM with hours of at most 23. Seven fraction digits and a decimal comma
    // are refused, and nothing may follow the offset.
    const std::string_view refused[] = {
        "", "gestern", "2025-06-01T", "2025-06-01  14:03", "2025-06-01t14:03", "2025-06-01X14:03",
        "2025-06-01T14", "2025-06-01T1403", "2025-06-01T4:03", "2025-06-01T14:3",
        "2025-06-01T24:00", "2025-06-01T14:60", "2025-06-01T14:03:60", "2025-06-01T14:03:7",
        "2025-06-01T14:03:07.", "2025-06-01T14:03:07.1234567", "2025-06-01T14:03:07,5",
        "2025-06-01T14:03.5", "2025-06-01T14:03:07+02", "2025-06-01T14:03:07+0200",
        "2025-06-01T14:03:07+24:00", "2025-06-01T14:03:07+02:60", "2025-06-01T14:03:07+02:00:00",
        "2025-06-01T14:03:07Z+00:00", "2025-06-01T14:03:07ZZ", "2025-06-01T14:03 ",
        "2025-06-01Z", "2025-06-01+02:00", "2025-02-29T10:00", "2025060199T10:00",
        "2025-06-01T14:03:07+00:00 ",
    };
    for (const auto text : refused) {
        EXPECT_FALSE(parse_iso_datetime(text).has_value()) << text;
    }
}

TEST(IsoDateTime, FormatsWithOptionalFractionAndOffset) {
    struct Case { DateTime value; std::string_view expected; };
    // Formatting always writes seconds, writes six fraction digits only when the microseconds are
    // nonzero, and writes a zero offset as +00:00 rather than Z.
    const Case cases[] = {
        {stamp({2025, 6, 1}, 14, 3, 7), "2025-06-01T14:03:07"},
        {stamp({2025, 6, 1}, 14, 3, 7, 500000), "2025-06-01T14:03:07.500000"},
        {stamp({2025, 6, 1}, 14, 3, 7, 0, 0), "2025-06-01T14:03:07+00:00"},
        {stamp({2025, 6, 1}, 4, 0, 0, 42, 7200), "2025-06-01T04:00:00.000042+02:00"},
        {stamp({99, 1, 2}, 0, 0, 0, 0, -19800), "0099-01-02T00:00:00-05:30"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_iso_datetime(c.value), c.expected);
}

TEST(IsoDateTime, ConvertsStampsWithOffsetIntoTheLocalZone) {
    // Pinning the zone makes local results independent of the machine; Berlin is +01:00 in winter
    // and +02:00 in summer. Example: 23:30 at -05:00 is 04:30 UTC the next day, shown as
    // 05:30+01:00.
    const test_support::ScopedTimeZone berlin(test_support::BERLIN_ZONE);
    struct Case { std::string_view text; std::string_view local; };
    const Case cases[] = {
        {"2025-06-01T12:03:59Z", "2025-06-01T14:03:59+02:00"},
        {"2025-06-01T12:03:59.250000+00:00", "2025-06-01T14:03:59.250000+02:00"},
        {"2025-01-15T23:30:00-05:00", "2025-01-16T05:30:00+01:00"},
        {"2025-12-31T23:30:00-01:00", "2026-01-01T01:30:00+01:00"},
#ifndef _WIN32
        // Around the switch to summer time, 30 March 2025 01:00 UTC.
        {"2025-03-30T00:59:59Z", "2025-03-30T01:59:59+01:00"},
        {"2025-03-30T01:00:00Z", "2025-03-30T03:00:00+02:00"},
#endif
        // A stamp without offset is local already.
        {"2025-06-01T12:03:59", "2025-06-01T12:03:59"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_iso_datetime(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(format_iso_datetime(to_local_time(*parsed)), c.local) << c.text;
    }
}

TEST(IsoDateTime, ConvertsToAndFromInstants) {
    const test_support::ScopedTimeZone berlin(test_support::BERLIN_ZONE);
    // 1748779200 is 20240 whole days of 86400 seconds, which reaches 2025-06-01 00:00 UTC, plus
    // 43200 seconds to noon.
    const auto noon_utc = system_clock::from_time_t(1748779200);  // 2025-06-01 12:00 UTC
    EXPECT_EQ(to_time_point(stamp({2025, 6, 1}, 12, 0, 0, 0, 0)), noon_utc);
    // 07:00 at an offset of -18000 seconds, five hours behind UTC, is 12:00 UTC.
    EXPECT_EQ(to_time_point(stamp({2025, 6, 1}, 7, 0, 0, 0, -18000)), noon_utc);
    // Without offset the stamp is Berlin summer time.
    EXPECT_EQ(to_time_point(stamp({2025, 6, 1}, 14, 0)), noon_utc);
    // 08:00 Berlin winter time is 07:00 UTC: 20103 days times 86400 seconds, plus 25200 seconds,
    // gives 1736924400.
    EXPECT_EQ(to_time_point(stamp({2025, 1, 15}, 8, 0)), system_clock::from_time_t(1736924400));
    EXPECT_EQ(to_time_point(stamp({2025, 6, 1}, 12, 0, 0, 250, 0)),
              noon_utc + std::chrono::microseconds(250));

    // The reverse direction returns a stamp with the zone's offset at that instant filled in, 7200
    // in summer, and keeps the microseconds.
    EXPECT_EQ(local_datetime(noon_utc + std::chrono::microseconds(17)),
              stamp({2025, 6, 1}, 14, 0, 0, 17, 7200));
#ifndef _WIN32
    // The Windows runtime has no local time before 1970.
    EXPECT_EQ(local_datetime(system_clock::from_time_t(-1)),
              stamp({1970, 1, 1}, 0, 59, 59, 0, 3600));
#endif
}

}  // namespace
}  // namespace quellmar::frame
