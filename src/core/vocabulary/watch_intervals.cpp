// Interval labels. A number outside the table still gets a plain label, so
// no interval is ever shown without one.
#include "core/vocabulary/watch_intervals.hpp"

#include <fmt/format.h>

namespace quellmar::core {

bool is_allowed_watch_interval(long long minutes) {
    for (const int allowed : ALLOWED_WATCH_INTERVALS) {
        if (allowed == minutes) return true;
    }
    return false;
}

std::string interval_label(long long minutes) {
    for (const WatchIntervalLabel& entry : WATCH_INTERVAL_LABELS) {
        if (entry.minutes == minutes) return std::string(entry.label);
    }
    return fmt::format("{} Minuten", minutes);
}

}  // namespace quellmar::core
