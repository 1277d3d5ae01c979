// Broken-down local and UTC time. The local zone's offset comes from the C
// library's own answer for that instant (tm_gmtoff on posix systems, the
// difference to _mkgmtime on Windows), never from a zone name.
#pragma once

#include <ctime>

namespace quellmar::platform {

struct CalendarTime {
    std::tm tm{};
    long utc_offset_seconds = 0;  // east of UTC is positive
};

CalendarTime local_calendar_time(std::time_t when);
std::tm utc_calendar_time(std::time_t when);

}  // namespace quellmar::platform
