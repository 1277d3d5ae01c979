// Local and UTC time through the thread-safe posix calls; the zone offset is
// the tm_gmtoff field glibc fills.
#include "platform/calendar_time.hpp"

namespace quellmar::platform {

CalendarTime local_calendar_time(std::time_t when) {
    CalendarTime result;
    localtime_r(&when, &result.tm);
    result.utc_offset_seconds = result.tm.tm_gmtoff;
    return result;
}

std::tm utc_calendar_time(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    return utc;
}

}  // namespace quellmar::platform
