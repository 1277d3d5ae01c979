// Clock values of the booking list on the five-minute grid of the timetable.
#include "core/bookings/online_time.hpp"

#include "frame/utf8.hpp"

#include <fmt/format.h>

namespace quellmar::core {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string online_time(std::string_view value) {
    std::string text = frame::trim_unicode(value);
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() != colon + 3) return text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i != colon && !is_ascii_digit(text[i])) return text;
    }
    const int hour = colon == 1 ? text[0] - '0' : (text[0] - '0') * 10 + (text[1] - '0');
    int minute = (text[colon + 1] - '0') * 10 + (text[colon + 2] - '0');
    if (minute % 5 == 1) --minute;
    return fmt::format("{:02d}:{:02d}", hour, minute);
}

}  // namespace quellmar::core
