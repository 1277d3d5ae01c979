// Local and UTC time through the C runtime's _s calls. Windows' struct tm has
// no offset field: reading the local fields back as UTC gives it.
#include "platform/calendar_time.hpp"

namespace quellmar::platform {

CalendarTime local_calendar_time(std::time_t when) {
    CalendarTime result;
    localtime_s(&result.tm, &when);
    std::tm copy = result.tm;
    const std::time_t as_utc = _mkgmtime(&copy);
    if (as_utc != static_cast<std::time_t>(-1)) result.utc_offset_seconds = static_cast<long>(as_utc - when);
    return result;
}

std::tm utc_calendar_time(std::time_t when) {
    std::tm utc{};
    gmtime_s(&utc, &when);
    return utc;
}

}  // namespace quellmar::platform
