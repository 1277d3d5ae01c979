/*
 * Tests that interval_label names the offered intervals in days or hours, and writes any other
 * count, including zero and negative ones, in minutes. It also checks that ALLOWED_WATCH_INTERVALS
 * holds exactly nine values from a day down to ten minutes, each accepted by
 * is_allowed_watch_interval.
 */
#include "core/vocabulary/watch_intervals.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace quellmar::core {
namespace {

TEST(IntervalLabel, TableLabelsElseMinutes) {
    struct Case { long long minutes; std::string_view expected; };
    const Case cases[] = {
        {1440, "1 Tag"},     {720, "12 Stunden"}, {360, "6 Stunden"}, {180, "3 Stunden"},
        {120, "2 Stunden"},  {60, "1 Stunde"},    {30, "30 Minuten"}, {20, "20 Minuten"},
        {10, "10 Minuten"},  {5, "5 Minuten"},    {45, "45 Minuten"}, {0, "0 Minuten"},
        {-15, "-15 Minuten"}, {2880, "2880 Minuten"},
    };
    for (const auto& c : cases) EXPECT_EQ(interval_label(c.minutes), c.expected) << c.minutes;
}

TEST(AllowedWatchIntervals, OnlyTheOfferedIntervalsInTheirOrder) {
    const std::vector<int> offered(ALLOWED_WATCH_INTERVALS.begin(), ALLOWED_WATCH_INTERVALS.end());
    EXPECT_EQ(offered, (std::vector<int>{1440, 720, 360, 180, 120, 60, 30, 20, 10}));
    for (const int minutes : offered) EXPECT_TRUE(is_allowed_watch_interval(minutes)) << minutes;
    // A labelled but unoffered value (5), values between the offered ones, two days and negative
    // values are all refused.
    for (const long long minutes : {0LL, 5LL, 15LL, 45LL, 90LL, 2880LL, -60LL}) {
        EXPECT_FALSE(is_allowed_watch_interval(minutes)) << minutes;
    }
}

}  // namespace
}  // namespace quellmar::core
