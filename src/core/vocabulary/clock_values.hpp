// Reading and showing clock times ("7:05"), dates ("So 01.06.2025") and
// query time stamps ("01.06.2025 um 14:03 Uhr") the way the interface
// writes them. Every ISO reading goes through frame/iso_time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "frame/iso_time.hpp"

namespace quellmar::core {

struct ClockTime {
    int hour = 0;
    int minute = 0;

    bool operator==(const ClockTime&) const = default;
};

// "H:MM" or "HH:MM" with optional white space around; hour 0..23,
// minute 0..59. None for anything else ("24:00", "7:5", "7:05 Uhr").
std::optional<ClockTime> clock_parts(std::string_view value);
std::optional<int> clock_minutes(std::string_view value);
// "07:05" -> "7:05"; anything that is no clock time comes back unchanged.
std::string display_clock(std::string_view value);

// "So 01.06.2025". A text is cut to its first ten characters and read as an
// ISO date; a text that cannot be read so comes back unchanged.
std::string display_weekday_date(const frame::Date& date);
std::string display_weekday_date(std::string_view value);

// "01.06.2025 um 14:03 Uhr" in the local zone; empty for an empty value,
// an unreadable text comes back unchanged.
std::string display_query_timestamp(const frame::DateTime& stamp);
std::string display_query_timestamp(std::string_view value);

// An ISO date at the start of the text, or "DD.MM.YYYY" at its end (which
// reads display_weekday_date back); throws ValidationError otherwise.
frame::Date parse_display_date(const frame::Date& date);
frame::Date parse_display_date(std::string_view value);

}  // namespace quellmar::core
