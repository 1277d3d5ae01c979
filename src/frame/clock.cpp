/*
 * Converts system-clock instants into the program's text forms: local stamps with a numeric UTC
 * offset for log lines and ISO stamps, and a UTC HTTP date. `to_local` takes both the broken-down
 * time and that instant's offset from `platform::local_calendar_time`, and `format_local` writes
 * the date and time with `strftime`, then appends the offset from `format_utc_offset`. `http_date`
 * works from `platform::utc_calendar_time` and built-in English names, so its output does not
 * depend on the process locale.
 */
#include "frame/clock.hpp"

#include "platform/calendar_time.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace quellmar::frame {

LocalTime to_local(std::time_t when) {
    const platform::CalendarTime local = platform::local_calendar_time(when);
    LocalTime result;
    result.tm = local.tm;
    result.utc_offset_seconds = local.utc_offset_seconds;
    return result;
}

// The sign comes from the original value, and the offset is rounded toward zero to whole minutes,
// so any remaining seconds are dropped: -19800 s gives 330 minutes and "-05:30" (or "-0530"
// without the colon).
std::string format_utc_offset(long seconds, bool with_colon) {
    const char sign = seconds < 0 ? '-' : '+';
    const long magnitude = std::labs(seconds) / 60;
    std::array<char, 16> buffer{};
    std::snprintf(buffer.data(), buffer.size(), with_colon ? "%c%02ld:%02ld" : "%c%02ld%02ld",
                  sign, magnitude / 60, magnitude % 60);
    return buffer.data();
}

namespace {

std::string format_local(Clock::time_point when, const char* pattern, bool colon_offset) {
    const LocalTime local = to_local(Clock::to_time_t(when));
    std::array<char, 64> buffer{};
    // strftime returns the number of characters written, so only that many are taken from the
    // buffer before the offset is appended.
    const std::size_t used = std::strftime(buffer.data(), buffer.size(), pattern, &local.tm);
    return std::string(buffer.data(), used) + format_utc_offset(local.utc_offset_seconds, colon_offset);
}

}  // namespace

// "+0100" style offset, no colon, space between date and time.
std::string log_timestamp(Clock::time_point when) {
    return format_local(when, "%Y-%m-%d %H:%M:%S", false);
}

// "T" between date and time and "+01:00" style offset.
std::string iso_timestamp(Clock::time_point when) {
    return format_local(when, "%Y-%m-%dT%H:%M:%S", true);
}

std::string now_iso() { return iso_timestamp(Clock::now()); }

std::string http_date(Clock::time_point when) {
    // Ordered to match tm_wday, where 0 is Sunday; MONTHS matches the 0-based tm_mon.
    static constexpr std::array<const char*, 7> DAYS{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> MONTHS{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t seconds = Clock::to_time_t(when);
    const std::tm utc = platform::utc_calendar_time(seconds);
    std::array<char, 40> buffer{};
    // tm_year counts from 1900, hence the added 1900.
    std::snprintf(buffer.data(), buffer.size(), "%s, %02d %s %04d %02d:%02d:%02d GMT",
                  DAYS[static_cast<std::size_t>(utc.tm_wday)], utc.tm_mday,
                  MONTHS[static_cast<std::size_t>(utc.tm_mon)], utc.tm_year + 1900, utc.tm_hour,
                  utc.tm_min, utc.tm_sec);
    return buffer.data();
}

}  // namespace quellmar::frame
