// Wall-clock time stamps in the program's few written forms. The UTC offset
// is always computed from the local zone for that instant, never looked up by name.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace quellmar::frame {

using Clock = std::chrono::system_clock;

// Local broken-down time and its offset east of UTC, in seconds.
struct LocalTime {
    std::tm tm{};
    long utc_offset_seconds = 0;
};

LocalTime to_local(std::time_t when);

// "+0100" (log) or "+01:00" (ISO stamps).
std::string format_utc_offset(long seconds, bool with_colon);

// "2025-03-01 14:05:09+0100", the time stamp of a log line.
std::string log_timestamp(Clock::time_point when);

// "2025-06-01T14:03:07+02:00", every time stamp written to a database.
std::string iso_timestamp(Clock::time_point when);
std::string now_iso();

// "Sun, 06 Nov 1994 08:49:37 GMT", the HTTP Date header.
std::string http_date(Clock::time_point when);

}  // namespace quellmar::frame
