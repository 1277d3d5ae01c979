// The due rule at its boundaries and the check of the due watches with a
// stand-in refresher, against a real reservation file.
#include "core/watches/due_watches.hpp"

#include "core/database/connection.hpp"
#include "core/gateway/timetable_store.hpp"
#include "core/watches/watch_store.hpp"
#include "watch_test_support.hpp"
#include "../../frame/scoped_time_zone.hpp"
#include "../../support/sandbox.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

namespace quellmar::core {
namespace {

using core::testing::insert_journey;

// Installation every watch in this file is added under.
constexpr std::string_view INSTALLATION = "0f8fad5b-d9cb-469f-a165-70867728950e";
// DAY is the calendar day of NOW, and NEXT_DAY the day after it.
constexpr std::string_view DAY = "2030-06-01";
constexpr std::string_view NEXT_DAY = "2030-06-02";
// Error text the check reports, after a "day origin-destination: " prefix, for a day route that
// has no booked journey.
constexpr std::string_view UNBOOKED = "Der Reservierer prüft nur vorgemerkte Abfahrten zu gebuchten Fahrten.";

// Calling value() on a text that does not parse throws, so a typo in a fixed moment fails the test
// at once.
frame::DateTime moment(std::string_view text) { return frame::parse_iso_datetime(text).value(); }

// 10:00 at offset +02:00 on DAY, the moment every due check in this file is made against unless a
// test passes another one.
const frame::DateTime NOW = moment("2030-06-01T10:00:00+02:00");

// Builds a stored timetable row whose clock text is taken exactly as given. The status text is
// "frei" for "OK" and "ausgebucht" for any other code.
SailingRow stored_row(std::string clock, std::string code) {
    SailingRow row;
    row.departure_time = std::move(clock);
    row.arrival_time = "23:59";
    row.status_code = std::move(code);
    row.status = row.status_code == "OK" ? "frei" : "ausgebucht";
    return row;
}

class DueWatches : public ::testing::Test {
protected:
    // Adds one "OVB" watch with interval 1440 and reads its id back by day, origin and clock text.
    // The clock is queried as given, so callers pass canonical clocks and keep the combinations
    // distinct within a test.
    std::int64_t add_watch(std::string_view day, std::string clock, std::string origin = "DEDAG",
                           std::string destination = "DEWYK") {
        WatchSailing record;
        record.travel_date = std::string(day);
        record.origin = std::move(origin);
        record.destination = std::move(destination);
        record.departure_time = clock;
        record.status_code = "OVB";
        add_availability_watches(std::vector<WatchSailing>{record}, INSTALLATION, 1440, {}, db_);
        ClosingConnection connection = connect_db(db_);
        return connection.query_integer("SELECT id FROM availability_watches WHERE travel_date = ? AND origin = ? "
                                        "AND departure_time = ?",
                                        record.travel_date, record.origin, clock);
    }
    // Writes one column straight through SQL, past the store's validation. This lets tests plant
    // values the store would refuse, such as "gestern" or "irgendwann". The column name is spliced
    // in, so only literal names are passed.
    void set(std::int64_t id, std::string_view column, const std::string& value) {
        ClosingConnection connection = connect_db(db_);
        connection.execute("UPDATE availability_watches SET " + std::string(column) + " = ? WHERE id = ?", value, id);
    }
    // Searches all watches, ended ones included, so a watch the due rule has deactivated can still
    // be inspected. It throws when the id is missing.
    AvailabilityWatch row(std::int64_t id) {
        for (const AvailabilityWatch& watch : get_availability_watches({}, false, db_)) {
            if (watch.id == id) return watch;
        }
        throw std::runtime_error("no watch " + std::to_string(id));
    }
    // Saves the rows as the day route's timetable directly, so the check reads them without any
    // refresh having run.
    void store(std::string_view day, std::vector<SailingRow> rows, std::string origin = "DEDAG",
               std::string destination = "DEWYK") {
        save_timetable(day, origin, destination, std::span<const SailingRow>(rows), "test", db_);
    }
    WatchCheckResult check(const BookedTimetableRefresher& refresh, const frame::DateTime& now = NOW) {
        return check_due_availability_watches(default_config(), refresh, now, db_);
    }

    quellmar::testing::TempFolder folder_;
    std::filesystem::path db_ = folder_.path() / "reservierer.sqlite3";
    std::vector<std::string> refreshed_;
    // Records each refresh as "day origin-destination" and changes nothing, so the stored
    // timetable stays as the test left it.
    BookedTimetableRefresher record_refresh_ = [this](std::string_view day, std::string_view origin,
                                                      std::string_view destination) {
        refreshed_.push_back(std::string(day) + " " + std::string(origin) + "-" + std::string(destination));
    };
};

TEST_F(DueWatches, DueRuleAtItsBoundaries) {
    // EXPIRED means the due query deactivated the watch, while WAITING means it stays active but
    // is not returned.
    enum class Expect { DUE, EXPIRED, WAITING };
    // Every case gets its own clock so that add_watch finds distinct rows. A departure at or
    // before 10:00 expires. With interval 60, a check at 09:01 (59 minutes back) waits and one at
    // 09:00 (60 minutes) is due, so the boundary is inclusive. 07:00Z is the same moment as
    // 09:00+02:00. Interval 1 acts as 5: four minutes back waits, five are due. An unreadable last
    // check counts as never checked. On NEXT_DAY, 60 minutes back is short of 1440.
    struct Case {
        const char* name;
        std::string_view day;
        const char* clock;
        std::int64_t interval;
        const char* last_checked_at;
        Expect expect;
    } const cases[] = {
        {"departure equals now", DAY, "10:00", 1440, "", Expect::EXPIRED},
        {"departure before now", DAY, "9:59", 1440, "", Expect::EXPIRED},
        {"never checked", DAY, "10:01", 1440, "", Expect::DUE},
        {"checked 59 minutes ago", DAY, "11:00", 60, "2030-06-01T09:01:00+02:00", Expect::WAITING},
        {"checked 60 minutes ago", DAY, "11:01", 60, "2030-06-01T09:00:00+02:00", Expect::DUE},
        {"same moment in another offset", DAY, "11:02", 60, "2030-06-01T07:00:00Z", Expect::DUE},
        {"interval below floor, 4 minutes", DAY, "11:03", 1, "2030-06-01T09:56:00+02:00", Expect::WAITING},
        {"interval below floor, 5 minutes", DAY, "11:04", 1, "2030-06-01T09:55:00+02:00", Expect::DUE},
        {"unreadable last check", DAY, "11:05", 1440, "gestern", Expect::DUE},
        {"next day, checked recently", NEXT_DAY, "0:30", 1440, "2030-06-01T09:00:00+02:00", Expect::WAITING},
    };
    // Holds pointers into the cases array, which outlives the map.
    std::map<std::int64_t, const Case*> by_id;
    for (const Case& c : cases) {
        const std::int64_t id = add_watch(c.day, c.clock);
        set(id, "interval_minutes", std::to_string(c.interval));
        set(id, "last_checked_at", c.last_checked_at);
        by_id[id] = &c;
    }
    std::set<std::int64_t> due;
    // The same call that selects the due watches also ends those whose departure has passed, which
    // the active check below depends on.
    for (const AvailabilityWatch& watch : due_availability_watches(NOW, db_)) due.insert(watch.id);
    for (const auto& [id, c] : by_id) {
        EXPECT_EQ(due.contains(id), c->expect == Expect::DUE) << c->name;
        EXPECT_EQ(row(id).active, c->expect == Expect::EXPIRED ? 0 : 1) << c->name;
    }
}

// A watch whose day cannot be read has no departure moment, so it is ended rather than kept or
// reported as due.
TEST_F(DueWatches, WatchWithoutDepartureMomentExpires) {
    const std::int64_t id = add_watch(NEXT_DAY, "9:05");
    set(id, "travel_date", "irgendwann");
    EXPECT_TRUE(due_availability_watches(NOW, db_).empty());
    EXPECT_EQ(row(id).active, 0);
}

TEST_F(DueWatches, LastCheckWithoutOffsetIsLocalTime) {
    // With the zone set to UTC, a stamp without an offset is read as UTC, which makes NOW equal to
    // 08:00 in local time.
    test_support::ScopedTimeZone zone("UTC");
    const std::int64_t id = add_watch(NEXT_DAY, "9:05");
    set(id, "interval_minutes", "60");
    // 07:30 local (UTC) is 30 minutes before 10:00+02:00.
    set(id, "last_checked_at", "2030-06-01T07:30:00");
    EXPECT_TRUE(due_availability_watches(NOW, db_).empty());
    set(id, "last_checked_at", "2030-06-01T07:00:00");
    // 07:00 lies exactly 60 minutes before NOW, which meets the interval.
    EXPECT_EQ(due_availability_watches(NOW, db_).size(), 1u);
}

// Three due watches on two day routes give only two refreshes, one per route, in sorted order.
// Each direction needs its own booked journey for the refresh to run.
TEST_F(DueWatches, OneRefreshPerDayRouteInSortedOrder) {
    insert_journey(db_, {std::string(NEXT_DAY), "7:00", "Dagebüll", "Wyk / Föhr"});
    insert_journey(db_, {std::string(NEXT_DAY), "7:00", "Wyk", "Dagebüll"});
    add_watch(NEXT_DAY, "9:05");
    add_watch(NEXT_DAY, "11:00");
    add_watch(NEXT_DAY, "8:00", "DEWYK", "DEDAG");

    const WatchCheckResult result = check(record_refresh_);
    EXPECT_EQ(refreshed_, (std::vector<std::string>{"2030-06-02 DEDAG-DEWYK", "2030-06-02 DEWYK-DEDAG"}));
    EXPECT_EQ(result.due_watches, 3);
    EXPECT_EQ(result.checked_routes, 2);
    EXPECT_TRUE(result.errors.empty());
}

// Without a booked journey the refresher is never called, and the route is reported as an error.
// The status stored for that route is still applied, and becoming free is stamped with this
// check's moment.
TEST_F(DueWatches, UnbookedDayRouteFailsButStoredStatusIsStillTaken) {
    const std::int64_t id = add_watch(NEXT_DAY, "9:05");
    store(NEXT_DAY, {stored_row("9:05", "OK")});

    const WatchCheckResult result = check(record_refresh_);
    EXPECT_TRUE(refreshed_.empty());
    EXPECT_EQ(result.checked_routes, 0);
    EXPECT_EQ(result.errors, (std::vector<std::string>{"2030-06-02 DEDAG-DEWYK: " + std::string(UNBOOKED)}));
    const AvailabilityWatch watch = row(id);
    EXPECT_EQ(watch.last_status_code, "OK");
    EXPECT_EQ(watch.last_status, "frei");
    EXPECT_FALSE(watch.last_checked_at.empty());
    EXPECT_EQ(watch.became_available_at, watch.last_checked_at);
    ASSERT_EQ(result.became_available.size(), 1u);
    EXPECT_EQ(result.became_available[0].last_status_code, "OK");
    // The reported copy is the record as read before the update.
    EXPECT_EQ(result.became_available[0].last_checked_at, "");
}

// The refresh of the first route throws, yet the second route is still refreshed. Only the route
// that succeeded counts as checked, and the error carries the route prefix.
TEST_F(DueWatches, FailingRefreshIsReportedAndTheNextDayRouteFollows) {
    insert_journey(db_, {std::string(NEXT_DAY), "7:00", "Dagebüll", "Wyk / Föhr"});
    insert_journey(db_, {std::string(NEXT_DAY), "7:00", "Wyk", "Dagebüll"});
    add_watch(NEXT_DAY, "9:05");
    add_watch(NEXT_DAY, "8:00", "DEWYK", "DEDAG");
    const WatchCheckResult result = check([&](std::string_view day, std::string_view origin, std::string_view to) {
        record_refresh_(day, origin, to);
        if (origin == "DEDAG") throw std::runtime_error("Der Fahrplan ist nicht erreichbar.");
    });
    EXPECT_EQ(refreshed_.size(), 2u);
    EXPECT_EQ(result.checked_routes, 1);
    EXPECT_EQ(result.errors,
              (std::vector<std::string>{"2030-06-02 DEDAG-DEWYK: Der Fahrplan ist nicht erreichbar."}));
}

// The watch stores "9:05" while the timetable holds "09:05". No row matches, so the watch is left
// exactly as it was (whole-record equality) and is due again on the next check.
TEST_F(DueWatches, WatchWithoutStoredSailingStaysUncheckedAndDue) {
    insert_journey(db_, {std::string(NEXT_DAY), "7:00", "Dagebüll", "Wyk / Föhr"});
    const std::int64_t id = add_watch(NEXT_DAY, "9:05");
    // Same minute, other spelling: the stored text must match exactly.
    store(NEXT_DAY, {stored_row("09:05", "OK")});
    const AvailabilityWatch before = row(id);

    const WatchCheckResult result = check(record_refresh_);
    EXPECT_EQ(result.due_watches, 1);
    EXPECT_TRUE(result.became_available.empty());
    EXPECT_EQ(row(id), before);
    EXPECT_EQ(due_availability_watches(NOW, db_).size(), 1u);
}

// last_checked_at is set back before each further check so the watch is due again despite its
// 1440-minute interval. A second free finding is reported again but keeps the earlier
// became_available_at.
TEST_F(DueWatches, FreeTwiceIsReportedTwiceKeepingTheFirstFreeStamp) {
    insert_journey(db_, {std::string(NEXT_DAY), "7:00", "Dagebüll", "Wyk / Föhr"});
    const std::int64_t id = add_watch(NEXT_DAY, "9:05");
    store(NEXT_DAY, {stored_row("9:05", "OK")});

    ASSERT_EQ(check(record_refresh_).became_available.size(), 1u);
    set(id, "became_available_at", "2030-05-31T12:00:00+02:00");
    set(id, "last_checked_at", "2030-05-30T12:00:00+02:00");
    const WatchCheckResult second = check(record_refresh_);
    ASSERT_EQ(second.became_available.size(), 1u);
    EXPECT_EQ(second.became_available[0].became_available_at, "2030-05-31T12:00:00+02:00");
    EXPECT_EQ(row(id).became_available_at, "2030-05-31T12:00:00+02:00");

    // Sold out again: status follows, the first free stamp stays.
    set(id, "last_checked_at", "2030-05-30T12:00:00+02:00");
    // Once the departure is sold out again it is not reported. Its status follows the timetable,
    // while the free stamp stays.
    store(NEXT_DAY, {stored_row("9:05", "OVB")});
    EXPECT_TRUE(check(record_refresh_).became_available.empty());
    EXPECT_EQ(row(id).last_status_code, "OVB");
    EXPECT_EQ(row(id).became_available_at, "2030-05-31T12:00:00+02:00");
}

TEST_F(DueWatches, NotifiedWatchEndsAndIsNotReportedAgain) {
    insert_journey(db_, {std::string(NEXT_DAY), "7:00", "Dagebüll", "Wyk / Föhr"});
    const std::int64_t id = add_watch(NEXT_DAY, "9:05");
    store(NEXT_DAY, {stored_row("9:05", "OK")});
    ASSERT_EQ(check(record_refresh_).became_available.size(), 1u);

    // Ends the watch and stamps the sending moment, which updated_at also takes. The id 100 higher
    // matches no watch and leaves this one unchanged.
    mark_watch_notified(id, db_);
    mark_watch_notified(id + 100, db_);
    const AvailabilityWatch watch = row(id);
    EXPECT_EQ(watch.active, 0);
    EXPECT_FALSE(watch.notification_sent_at.empty());
    EXPECT_EQ(watch.updated_at, watch.notification_sent_at);
    EXPECT_EQ(check(record_refresh_).due_watches, 0);
}

}  // namespace
}  // namespace quellmar::core
