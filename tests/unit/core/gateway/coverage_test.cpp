// Freshness of a day-route's last save, at the edges of the refresh window.
#include "core/gateway/coverage.hpp"

#include "core/gateway/timetable_store.hpp"
#include "../../support/sandbox.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace quellmar::core {
namespace {

using namespace std::chrono_literals;

// `age` is how long before `now` the save is stamped. A negative age stamps it in the future.
struct FreshnessCase {
    const char* name;
    std::chrono::seconds age;  // of the save at `now`
    double max_age_hours;
    bool fresh;
};

class CoverageFreshness : public ::testing::TestWithParam<FreshnessCase> {};

TEST_P(CoverageFreshness, AtMostTheLimitIsFresh) {
    quellmar::testing::DataRootSandbox sandbox;
    const std::filesystem::path db = sandbox.path() / "data" / "store.sqlite3";
    // Floored to whole seconds so that the stamp round-trips exactly and the "exactly the limit"
    // case lands on 3h. The time is set a day back, so the verdict can only come from the `now`
    // passed below, never the real clock.
    const frame::Clock::time_point now = std::chrono::floor<std::chrono::seconds>(frame::Clock::now()) - 24h;
    SaveTimetableHooks hooks;
    hooks.now = [&] { return frame::iso_timestamp(now - GetParam().age); };
    // Saving an empty timetable still records coverage for the day and route, stamped by the
    // hooked clock.
    save_timetable("2030-06-01", "DEDAG", "DEWYK", std::vector<SailingRow>{}, "q", db, hooks);

    // A save is fresh when its age is at most the limit: 3h passes and 3h + 1s fails. A negative
    // limit counts as zero, and a future stamp is always fresh.
    EXPECT_EQ(coverage_is_fresh("2030-06-01", "DEDAG", "DEWYK", GetParam().max_age_hours, db, now), GetParam().fresh);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CoverageFreshness,
    ::testing::Values(FreshnessCase{"two_59", 2h + 59min, 3.0, true}, FreshnessCase{"three_01", 3h + 1min, 3.0, false},
                      FreshnessCase{"exactly_the_limit", 3h, 3.0, true},
                      FreshnessCase{"one_second_over", 3h + 1s, 3.0, false},
                      FreshnessCase{"future", -1h, 3.0, true},
                      FreshnessCase{"negative_limit_counts_as_zero", 0s, -2.0, true},
                      FreshnessCase{"negative_limit_older", 1s, -2.0, false},
                      FreshnessCase{"fractional_limit", 30min, 0.5, true}),
    [](const ::testing::TestParamInfo<FreshnessCase>& info) { return info.param.name; });

// 12:00Z against 09:00 UTC is exactly 3h, so it is fresh. 10:59:59+02:00 is 08:59:59 UTC, 3h 1s
// old, so it is not. A stamp that cannot be read, or is empty, is never fresh.
TEST(CoverageFreshnessStamp, ReadingRules) {
    const frame::Clock::time_point now = frame::to_time_point(*frame::parse_iso_datetime("2030-06-01T12:00:00Z"));
    EXPECT_TRUE(fetched_at_is_fresh("2030-06-01T11:00:00+00:00", 3.0, now));
    // The offset counts: 11:00+02:00 is 09:00 UTC.
    EXPECT_TRUE(fetched_at_is_fresh("2030-06-01T11:00:00+02:00", 3.0, now));
    EXPECT_FALSE(fetched_at_is_fresh("2030-06-01T10:59:59+02:00", 3.0, now));
    EXPECT_FALSE(fetched_at_is_fresh("gestern", 3.0, now));
    EXPECT_FALSE(fetched_at_is_fresh("", 3.0, now));
    // A stamp without an offset is read the same way as this `now` without an offset. 10:00 is 2h
    // before noon, and 08:59:59 is 3h 1s before.
    const frame::Clock::time_point local_noon =
        frame::to_time_point(*frame::parse_iso_datetime("2030-06-01T12:00:00"));
    EXPECT_TRUE(fetched_at_is_fresh("2030-06-01T10:00:00", 3.0, local_noon));
    EXPECT_FALSE(fetched_at_is_fresh("2030-06-01T08:59:59", 3.0, local_noon));
}

// With no save for the day and route, nothing counts as fresh and coverage_info gives an empty
// result.
TEST(CoverageFreshnessStamp, WithoutCoverageNotFresh) {
    quellmar::testing::DataRootSandbox sandbox;
    const std::filesystem::path db = sandbox.path() / "data" / "store.sqlite3";
    EXPECT_FALSE(coverage_is_fresh("2030-06-01", "DEDAG", "DEWYK", 3.0, db));
    EXPECT_FALSE(coverage_info("2030-06-01", "DEDAG", "DEWYK", db));
}

}  // namespace
}  // namespace quellmar::core
