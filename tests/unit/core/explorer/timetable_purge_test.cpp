// Purging old timetable rows: the cutoff day stays, earlier days go from all
// three tables.
#include "core/explorer/timetable_purge.hpp"

#include "core/explorer/explorer_test_support.hpp"
#include "core/explorer/timetable_queries.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quellmar::core {
namespace {

using testing::departure;
using ::testing::ElementsAre;

// The first save stores F3001. The second changes F3001 and adds F3003. Each filled day therefore
// ends with two sailings, two change rows and one coverage row, all in the same direction.
struct TimetablePurgeTest : ::testing::Test, testing::ExplorerDatabase {
    // Two saves per day, so every day has sailings, a change and coverage.
    void fill(const std::string& day) {
        save(day, "DEDAG", "DEWYK", {departure("08:15", "F3001", "OK", "frei")});
        save(day, "DEDAG", "DEWYK", {departure("08:15", "F3001", "OVB", "ausgebucht"), departure("10:30", "F3003", "OK", "frei")},
             "2099-01-02T12:00:00+01:00");
    }
};

TEST_F(TimetablePurgeTest, KeepsTheCutoffDayAndRemovesTheDaysBefore) {
    fill("2025-06-29");
    fill("2025-06-30");
    fill("2025-07-01");
    save("2025-06-30", "DEWYK", "DEDAG", {});

    // The cutoff 1 July removes 29 and 30 June. That is 2 × 2 change rows and 2 × 2 sailings. It
    // also removes 2 coverage rows plus the empty DEWYK→DEDAG save on 30 June, which makes 3.
    const PurgeCounts counts = purge_timetable_before("2025-07-01", db);
    EXPECT_EQ(counts, (PurgeCounts{4, 4, 3}));
    EXPECT_EQ(to_json(counts).dump(), R"({"sailing_changes":4,"sailings":4,"timetable_coverage":3})");

    EXPECT_THAT(coverage_dates_for_route("DEDAG", "DEWYK", db), ElementsAre("2025-07-01"));
    EXPECT_TRUE(coverage_dates_for_route("DEWYK", "DEDAG", db).empty());
    EXPECT_EQ(get_sailing_changes(std::nullopt, db).size(), 2u);
    const TimetableDatabaseStatus status = timetable_database_status(db);
    EXPECT_EQ(status.sailings, 2);
    EXPECT_EQ(status.first_day, "2025-07-01");

    // Everything before the cutoff is already gone, so a second purge counts zeros.
    EXPECT_EQ(purge_timetable_before("2025-07-01", db), (PurgeCounts{0, 0, 0}));
}

TEST_F(TimetablePurgeTest, ACutoffThatIsNoDateFails) {
    fill("2025-06-30");
    // A cutoff not in ISO form is refused, and the one coverage row stays.
    EXPECT_THROW(purge_timetable_before("30.06.2025", db), ValidationError);
    EXPECT_EQ(timetable_database_status(db).coverage, 1);
}

}  // namespace
}  // namespace quellmar::core
