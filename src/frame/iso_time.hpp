// The program's one reader of ISO 8601 dates and time stamps, with the small
// calendar arithmetic around it. Dates follow the rules of the stamps the
// program has always stored, so old data keeps reading the same way.
#pragma once

#include <chrono>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace quellmar::frame {

// A day of the proleptic Gregorian calendar, years 1 to 9999.
struct Date {
    int year = 1;
    int month = 1;
    int day = 1;

    auto operator<=>(const Date&) const = default;
};

bool is_leap_year(int year);
int days_in_month(int year, int month);
// True for an existing day in the years 1 to 9999.
bool is_valid_date(int year, int month, int day);

// Monday = 0 .. Sunday = 6.
int weekday(const Date& date);
// Days since 1970-01-01 (negative before it).
long long days_since_epoch(const Date& date);
// The inverse of days_since_epoch; the result may lie outside 1..9999.
Date date_from_days(long long days);
Date add_days(const Date& date, long long days);

// "YYYY-MM-DD".
std::string format_iso_date(const Date& date);

// YYYY-MM-DD, YYYYMMDD and the week dates YYYY-Www-D, YYYYWwwD, YYYY-Www and
// YYYYWww (day 1). Only texts of 7, 8 or 10 bytes are read, and what follows
// a complete date inside that length is not looked at: "2025060199" reads as
// 1 June 2025, the way stored dates have always been read.
std::optional<Date> parse_iso_date(std::string_view text);

struct DateTime {
    Date date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    // Absent: local time of the computer.
    std::optional<int> utc_offset_seconds;

    bool operator==(const DateTime&) const = default;
};

// A date (any form of parse_iso_date, but complete), then optionally "T" or
// one blank and HH:MM[:SS[.f..]] with 1 to 6 fraction digits, then optionally
// "Z" or +HH:MM / -HH:MM after the time. A date alone means midnight.
std::optional<DateTime> parse_iso_datetime(std::string_view text);

// "YYYY-MM-DDTHH:MM:SS[.ffffff][+HH:MM]": microseconds only when not zero,
// the offset only when present.
std::string format_iso_datetime(const DateTime& stamp);

// The same instant in the computer's local zone, carrying that zone's
// offset; a stamp without offset is already local and comes back unchanged.
DateTime to_local_time(const DateTime& stamp);

// The instant of a stamp; one without offset is read as local time.
std::chrono::system_clock::time_point to_time_point(const DateTime& stamp);
// The local time of an instant, with the local offset.
DateTime local_datetime(std::chrono::system_clock::time_point when);

}  // namespace quellmar::frame
