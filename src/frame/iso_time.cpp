// Reading and writing ISO 8601 dates and stamps, and moving stamps into the
// local zone. Calendar arithmetic is done on day counts so that week dates,
// weekdays and offsets all use the same few formulas.
#include "frame/iso_time.hpp"

#include <ctime>

#include <fmt/format.h>

#include "frame/clock.hpp"

namespace quellmar::frame {

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool is_leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Returns 0 for an out-of-range month, so is_valid_date refuses any day for it.
    if (month < 1 || month > 12) return 0;
    return month == 2 && is_leap_year(year) ? 29 : DAYS[month - 1];
}

// Years are limited to 1–9999, the range of four digits.
bool is_valid_date(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= days_in_month(year, month);
}

// Day counting in 400-year eras (proleptic Gregorian, valid for any year).
long long days_since_epoch(const Date& date) {
    // The year is counted from March, which puts the leap day at the end of the counted year;
    // January and February belong to the previous one.
    const long long y = static_cast<long long>(date.year) - (date.month <= 2 ? 1 : 0);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long year_of_era = y - era * 400;
    const long long m = date.month;
    // Gives the day of the year from March 1: March gives (153*0+2)/5 = 0, and January gives
    // (153*10+2)/5 = 306.
    const long long day_of_year = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + date.day - 1;
    const long long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // Worked check: 1970-01-01 gives y = 1969, era 4, year_of_era 369, day 306, day_of_era 135080,
    // and 4*146097 + 135080 - 719468 = 0.
    return era * 146097 + day_of_era - 719468;
}

// Inverse of days_since_epoch: 0 gives 1970-01-01, and negative counts give earlier dates.
Date date_from_days(long long days) {
    const long long z = days + 719468;
    // Floors the division for negative counts, so day_of_era stays within 0..146096.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long day_of_era = z - era * 146097;
    const long long year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const long long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const long long mp = (5 * day_of_year + 2) / 153;
    const long long day = day_of_year - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return Date{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

// 0 is Monday through 6 Sunday.
int weekday(const Date& date) {
    // 1970-01-01 was a Thursday (3).
    const long long shifted = (days_since_epoch(date) + 3) % 7;
    // C++ % can be negative for days before 1970, so 7 is added back.
    return static_cast<int>(shifted < 0 ? shifted + 7 : shifted);
}

Date add_days(const Date& date, long long days) {
    return date_from_days(days_since_epoch(date) + days);
}

std::string format_iso_date(const Date& date) {
    return fmt::format("{:04d}-{:02d}-{:02d}", date.year, date.month, date.day);
}

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` ASCII digits at pos; the end of the text counts as a
// non-digit.
bool read_digits(std::string_view text, std::size_t& pos, int count, int& out) {
    // out is overwritten even when the read fails part way.
    out = 0;
    for (int i = 0; i < count; ++i) {
        if (pos >= text.size() || !is_ascii_digit(text[pos])) return false;
        out = out * 10 + (text[pos] - '0');
        ++pos;
    }
    return true;
}

// week1_monday is the Monday on or before January 1; if January 1 falls on Friday to Sunday
// (weekday above 3), week 1 starts a week later. Example: 2021-01-01 was a Friday (4), so week 1
// begins on 2021-01-04.
std::optional<Date> from_iso_week(int iso_year, int week, int day) {
    const Date new_year{iso_year, 1, 1};
    // first_weekday is 0 for Monday through 6 for Sunday.
    const int first_weekday = weekday(new_year);
    if (week < 1 || week > 53) return std::nullopt;
    // Only years starting on a Thursday, or leap years starting on a
    // Wednesday, have a week 53.
    if (week == 53 && !(first_weekday == 3 || (first_weekday == 2 && is_leap_year(iso_year)))) {
        return std::nullopt;
    }
    if (day < 1 || day > 7) return std::nullopt;
    long long week1_monday = days_since_epoch(new_year) - first_weekday;
    if (first_weekday > 3) week1_monday += 7;
    const Date result = date_from_days(week1_monday + (week - 1) * 7LL + day - 1);
    // Refuses week dates that fall outside years 1–9999, as week 1 of year 1 or the last weeks of
    // 9999 can.
    if (!is_valid_date(result.year, result.month, result.day)) return std::nullopt;
    return result;
}

// Reads a date from the start of text and reports how far it got. Whether a
// week date has a day is decided by whether text goes on after the week.
std::optional<Date> read_date(std::string_view text, std::size_t& pos) {
    pos = 0;
    int year = 0;
    if (!read_digits(text, pos, 4, year)) return std::nullopt;
    // The first separator decides the style: "2025-06-01" and "2025-W22-3" need dashes throughout,
    // while "20250601" and "2025W223" must have none.
    const bool uses_separator = pos < text.size() && text[pos] == '-';
    if (uses_separator) ++pos;

    if (pos < text.size() && text[pos] == 'W') {
        ++pos;
        int week = 0;
        int day = 1;
        if (!read_digits(text, pos, 2, week)) return std::nullopt;
        if (pos < text.size()) {
            // In the dashed style, the character after the week must be "-"; without separators
            // the day digit follows the week at once.
            if (uses_separator && text[pos++] != '-') return std::nullopt;
            if (!read_digits(text, pos, 1, day)) return std::nullopt;
        }
        return from_iso_week(year, week, day);
    }

    int month = 0;
    int day = 0;
    if (!read_digits(text, pos, 2, month)) return std::nullopt;
    // The dashed style also needs a second "-" between month and day.
    if (uses_separator && (pos >= text.size() || text[pos++] != '-')) return std::nullopt;
    if (!read_digits(text, pos, 2, day)) return std::nullopt;
    if (!is_valid_date(year, month, day)) return std::nullopt;
    return Date{year, month, day};
}

std::optional<Date> read_whole_date(std::string_view text) {
    std::size_t pos = 0;
    auto date = read_date(text, pos);
    // Trailing characters after a valid date make the whole text fail.
    if (!date || pos != text.size()) return std::nullopt;
    return date;
}

// HH:MM[:SS[.f{1,6}]] followed by nothing, "Z" or +HH:MM / -HH:MM.
bool read_time(std::string_view text, DateTime& stamp) {
    std::size_t pos = 0;
    if (!read_digits(text, pos, 2, stamp.hour) || stamp.hour > 23) return false;
    if (pos >= text.size() || text[pos++] != ':') return false;
    if (!read_digits(text, pos, 2, stamp.minute) || stamp.minute > 59) return false;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        if (!read_digits(text, pos, 2, stamp.second) || stamp.second > 59) return false;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            int digits = 0;
            int value = 0;
            // Up to seven digits are taken, so a seventh fraction digit is refused instead of
            // being left behind as stray text.
            while (pos < text.size() && is_ascii_digit(text[pos]) && digits < 7) {
                value = value * 10 + (text[pos] - '0');
                ++digits;
                ++pos;
            }
            if (digits < 1 || digits > 6) return false;
            // Scales to microseconds: ".25" becomes 250000.
            for (int i = digits; i < 6; ++i) value *= 10;
            stamp.microsecond = value;
        }
    }
    // No zone is set here, so the stamp is left naive, with no offset of its own.
    if (pos == text.size()) return true;

    if (text[pos] == 'Z') {
        stamp.utc_offset_seconds = 0;
        // "Z" must be the last character.
        return pos + 1 == text.size();
    }
    if (text[pos] != '+' && text[pos] != '-') return false;
    const int sign = text[pos++] == '-' ? -1 : 1;
    int hours = 0;
    int minutes = 0;
    if (!read_digits(text, pos, 2, hours) || hours > 23) return false;
    if (pos >= text.size() || text[pos++] != ':') return false;
    if (!read_digits(text, pos, 2, minutes) || minutes > 59) return false;
    if (pos != text.size()) return false;
    // Only the colon form is accepted: "+0200" is refused and "-05:30" gives -19800.
    stamp.utc_offset_seconds = sign * (hours * 3600 + minutes * 60);
    return true;
}

// Reads the fields as if they were UTC; callers subtract the stamp's offset to get the true
// instant.
long long epoch_seconds_of_fields(const DateTime& stamp) {
    return days_since_epoch(stamp.date) * 86400 + stamp.hour * 3600LL + stamp.minute * 60LL +
           stamp.second;
}

// tm counts years from 1900 and months from 0.
DateTime from_local_tm(const std::tm& tm, long utc_offset, int microsecond) {
    DateTime result;
    result.date = Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
    result.hour = tm.tm_hour;
    result.minute = tm.tm_min;
    result.second = tm.tm_sec;
    result.microsecond = microsecond;
    result.utc_offset_seconds = static_cast<int>(utc_offset);
    return result;
}

}  // namespace

// The whole text must be one date: trailing characters are refused, not ignored.
std::optional<Date> parse_iso_date(std::string_view text) { return read_whole_date(text); }

std::optional<DateTime> parse_iso_datetime(std::string_view text) {
    // Either "T" or a space may separate the date from the time; without either, the whole text
    // must be a date.
    const std::size_t separator = text.find_first_of("T ");
    const auto date = read_whole_date(text.substr(0, separator));
    if (!date) return std::nullopt;
    DateTime stamp;
    stamp.date = *date;
    // A date alone gives midnight with no offset.
    if (separator == std::string_view::npos) return stamp;
    if (!read_time(text.substr(separator + 1), stamp)) return std::nullopt;
    return stamp;
}

std::string format_iso_datetime(const DateTime& stamp) {
    std::string text = fmt::format("{}T{:02d}:{:02d}:{:02d}", format_iso_date(stamp.date),
                                   stamp.hour, stamp.minute, stamp.second);
    if (stamp.microsecond != 0) text += fmt::format(".{:06d}", stamp.microsecond);
    // The offset is written only for stamps that carry one, and naive stamps stay naive.
    if (stamp.utc_offset_seconds) text += format_utc_offset(*stamp.utc_offset_seconds, true);
    return text;
}

DateTime to_local_time(const DateTime& stamp) {
    // Naive stamps are already local and are returned unchanged.
    if (!stamp.utc_offset_seconds) return stamp;
    // Example: 12:00+02:00 becomes the instant of 10:00 UTC, then it is broken down in the local
    // zone with that zone's own offset.
    const auto seconds =
        static_cast<std::time_t>(epoch_seconds_of_fields(stamp) - *stamp.utc_offset_seconds);
    const LocalTime local = to_local(seconds);
    return from_local_tm(local.tm, local.utc_offset_seconds, stamp.microsecond);
}

std::chrono::system_clock::time_point to_time_point(const DateTime& stamp) {
    std::time_t seconds = 0;
    // Stamps with an offset map directly to an instant; naive stamps are read as local time
    // through mktime.
    if (stamp.utc_offset_seconds) {
        seconds = static_cast<std::time_t>(epoch_seconds_of_fields(stamp) - *stamp.utc_offset_seconds);
    } else {
        std::tm tm{};
        tm.tm_year = stamp.date.year - 1900;
        tm.tm_mon = stamp.date.month - 1;
        tm.tm_mday = stamp.date.day;
        tm.tm_hour = stamp.hour;
        tm.tm_min = stamp.minute;
        tm.tm_sec = stamp.second;
        tm.tm_isdst = -1;  // let the zone rules decide summer time
        seconds = std::mktime(&tm);
    }
    return std::chrono::system_clock::from_time_t(seconds) +
           std::chrono::microseconds(stamp.microsecond);
}

DateTime local_datetime(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // floor rather than truncation, so an instant before 1970 still gets a fraction within
    // 0..999999.
    const auto whole = floor<seconds>(when);
    const auto micro = duration_cast<microseconds>(when - whole).count();
    const LocalTime local = to_local(system_clock::to_time_t(whole));
    return from_local_tm(local.tm, local.utc_offset_seconds, static_cast<int>(micro));
}

}  // namespace quellmar::frame
