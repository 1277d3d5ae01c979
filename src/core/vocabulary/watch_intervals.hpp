// The check intervals a watch or the scheduled check task may use, and the
// German words for them in the interface.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quellmar::core {

inline constexpr std::array<int, 9> ALLOWED_WATCH_INTERVALS{1440, 720, 360, 180, 120, 60, 30, 20, 10};

struct WatchIntervalLabel {
    int minutes;
    std::string_view label;
};

inline constexpr std::array<WatchIntervalLabel, 9> WATCH_INTERVAL_LABELS{{
    {1440, "1 Tag"},
    {720, "12 Stunden"},
    {360, "6 Stunden"},
    {180, "3 Stunden"},
    {120, "2 Stunden"},
    {60, "1 Stunde"},
    {30, "30 Minuten"},
    {20, "20 Minuten"},
    {10, "10 Minuten"},
}};

bool is_allowed_watch_interval(long long minutes);

// The label of an allowed interval, "{n} Minuten" for any other number.
std::string interval_label(long long minutes);

}  // namespace quellmar::core
