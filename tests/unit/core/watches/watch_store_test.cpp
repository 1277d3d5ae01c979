// The watch store against a real reservation file: which records become
// watches and in what stored form, the toggle cycle, the sweep and ending.
#include "core/watches/watch_store.hpp"
#include "core/watches/watch_toggle.hpp"

#include "core/database/connection.hpp"
#include "frame/errors.hpp"
#include "watch_test_support.hpp"
#include "../../support/sandbox.hpp"

#include <gtest/gtest.h>

#include <array>

namespace quellmar::core {
namespace {

using core::testing::insert_journey;

// Installation most watches here are added under.
constexpr std::string_view INSTALLATION = "0f8fad5b-d9cb-469f-a165-70867728950e";
// Second installation, used to show filtering and lookups by installation.
constexpr std::string_view OTHER_INSTALLATION = "6fa459ea-ee8a-4ca4-894e-db77e160355e";
constexpr std::string_view DAY = "2030-06-02";

// Builds a sold-out ("OVB") record for the day and direction most tests use, varying only what a
// test needs to vary.
WatchSailing sailing(std::string clock, std::string code = "OVB", std::string day = std::string(DAY),
                     std::string origin = "DEDAG", std::string destination = "DEWYK") {
    WatchSailing s;
    s.travel_date = std::move(day);
    s.origin = std::move(origin);
    s.destination = std::move(destination);
    s.departure_time = std::move(clock);
    s.status_code = std::move(code);
    return s;
}

class WatchStore : public ::testing::Test {
protected:
    // Interval 1440 unless a test passes another; an empty e-mail address unless one is given.
    WatchToggleResult toggle(const WatchSailing& s, std::string_view email = {}, std::int64_t interval = 1440) {
        return toggle_availability_watch(s, INSTALLATION, interval, email, db_);
    }
    WatchAddCounts add(std::vector<WatchSailing> records, std::string_view email = {}) {
        return add_availability_watches(records, INSTALLATION, 1440, email, db_);
    }
    // Lists every watch, ended ones included, without an installation filter.
    std::vector<AvailabilityWatch> all_rows() { return get_availability_watches({}, false, db_); }
    // Runs raw SQL to plant stamps and statuses that the store API does not let a test set.
    void sql(std::string_view statement) {
        ClosingConnection connection = connect_db(db_);
        connection.execute(statement);
    }

    quellmar::testing::TempFolder folder_;
    std::filesystem::path db_ = folder_.path() / "reservierer.sqlite3";
};

TEST_F(WatchStore, ToggleCycleAddsRemovesAndReactivatesKeepingCreation) {
    // The result's counts, by position, are removed, added, updated and skipped.
    EXPECT_EQ(toggle(sailing("9:05")), (WatchToggleResult{"added", 0, 1, 0, 0}));
    // Plants every stamp so the test can check which ones survive removal and reactivation.
    sql("UPDATE availability_watches SET created_at = '2029-01-01T08:00:00+01:00', "
        "last_checked_at = '2029-01-02T08:00:00+01:00', became_available_at = '2029-01-03T08:00:00+01:00', "
        "notification_sent_at = '2029-01-04T08:00:00+01:00'");
    EXPECT_EQ(toggle(sailing("9:05")), (WatchToggleResult{"removed", 1, 0, 0, 0}));
    EXPECT_EQ(all_rows().at(0).active, 0);
    // A toggle of an ended watch reactivates the same row rather than adding a new one, and takes
    // over the new interval.
    EXPECT_EQ(toggle(sailing("9:05"), {}, 60), (WatchToggleResult{"updated", 0, 0, 1, 0}));

    const std::vector<AvailabilityWatch> rows = all_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].active, 1);
    EXPECT_EQ(rows[0].interval_minutes, 60);
    // Reactivation keeps the creation, last check and free stamps, clears the sending stamp and
    // refreshes updated_at.
    EXPECT_EQ(rows[0].created_at, "2029-01-01T08:00:00+01:00");
    EXPECT_EQ(rows[0].last_checked_at, "2029-01-02T08:00:00+01:00");
    EXPECT_EQ(rows[0].became_available_at, "2029-01-03T08:00:00+01:00");
    EXPECT_EQ(rows[0].notification_sent_at, "");
    EXPECT_NE(rows[0].updated_at, rows[0].created_at);
}

// A toggle compares clocks as minutes, so "09:05" finds the stored "9:05", while "09:06" is a
// different departure and adds a second row.
TEST_F(WatchStore, ToggleOfStoredClockMatchesOtherSpellingOfSameMinute) {
    toggle(sailing("9:05"));
    EXPECT_EQ(toggle(sailing("09:05")).action, "removed");
    EXPECT_EQ(toggle(sailing("09:06")).action, "added");
    EXPECT_EQ(all_rows().size(), 2u);
}

// Only "OVB" in any case and "DEP30" are stored. Free, departed and unknown codes are skipped, as
// are an unreadable day, a direction the store does not accept, the same harbour twice, an invalid
// clock and a departure already booked.
TEST_F(WatchStore, OnlySoldOutUnbookedDeparturesOfKnownDirectionsAreWished) {
    insert_journey(db_, {std::string(DAY), "07:30", "Dagebüll", "Wyk / Föhr"});
    struct Case {
        const char* name;
        WatchSailing record;
        bool stored;
    } const cases[] = {
        {"free", sailing("9:05", "OK"), false},
        {"departed", sailing("9:06", "DEP"), false},
        {"unknown code", sailing("9:07", "XYZ"), false},
        {"lower-case ovb", sailing("9:08", "ovb"), true},
        {"dep30", sailing("9:09", "DEP30"), true},
        {"unreadable day", sailing("9:10", "OVB", "02.06.2030"), false},
        {"unknown direction", sailing("9:11", "OVB", std::string(DAY), "DEDAG", "DEHGE"), false},
        {"same harbor twice", sailing("9:12", "OVB", std::string(DAY), "DEDAG", "DEDAG"), false},
        {"bad clock", sailing("9:5"), false},
        {"clock 24:00", sailing("24:00"), false},
        {"booked departure", sailing("7:30"), false},
    };
    for (const Case& c : cases) {
        const WatchToggleResult result = toggle(c.record);
        EXPECT_EQ(result.action, c.stored ? "added" : "skipped") << c.name;
        EXPECT_EQ(result.skipped, c.stored ? 0 : 1) << c.name;
    }
    const std::vector<AvailabilityWatch> rows = all_rows();
    ASSERT_EQ(rows.size(), 2u);
    // Rows come back ordered by clock text, and the lower-case code was stored in upper case with
    // its status label.
    EXPECT_EQ(rows[0].departure_time, "9:08");
    EXPECT_EQ(rows[0].last_status_code, "OVB");
    EXPECT_EQ(rows[0].last_status, "ausgebucht");
    EXPECT_EQ(rows[1].last_status_code, "DEP30");
}

// An empty travel_date falls back to the date field, and the compact day "20300714" is stored as
// "2030-07-14". The clock is trimmed and the given status text is kept. A new watch has never been
// checked, and its creation and update stamps are equal.
TEST_F(WatchStore, DayAndClockAreStoredInCanonicalForm) {
    WatchSailing record = sailing(" 9:05 ");
    record.travel_date = "";
    record.date = "20300714";
    record.status = "Ausgebucht laut Anbieter";
    ASSERT_EQ(add({record}).added, 1);
    const AvailabilityWatch watch = all_rows().at(0);
    EXPECT_EQ(watch.travel_date, "2030-07-14");
    EXPECT_EQ(watch.departure_time, "9:05");
    EXPECT_EQ(watch.last_status, "Ausgebucht laut Anbieter");
    EXPECT_EQ(watch.installation_id, INSTALLATION);
    EXPECT_EQ(watch.last_checked_at, "");
    EXPECT_EQ(watch.created_at, watch.updated_at);

    // Another spelling of the same day and clock finds the same row.
    EXPECT_EQ(add({sailing("9:05", "OVB", "2030-07-14")}).updated, 1);
}

// The address is trimmed and lower-cased. Adding again with an empty address keeps the stored one;
// a new address replaces it.
TEST_F(WatchStore, ReAddingKeepsAnAddressUnlessANewOneIsGiven) {
    add({sailing("9:05")}, "  Anna.Meier@Example.ORG ");
    EXPECT_EQ(all_rows().at(0).email_address, "anna.meier@example.org");
    add({sailing("9:05")}, "");
    EXPECT_EQ(all_rows().at(0).email_address, "anna.meier@example.org");
    add({sailing("9:05")}, "Neu@Example.DE");
    EXPECT_EQ(all_rows().at(0).email_address, "neu@example.de");
}

TEST_F(WatchStore, OneAddCountsEachRecordAndStoresNothingForABadArgument) {
    // The first "9:05" is added and the second updates it, "10:00" is skipped as free, and "11:00"
    // is added: counts {2, 1, 1}.
    const WatchAddCounts counts = add({sailing("9:05"), sailing("9:05"), sailing("10:00", "OK"), sailing("11:00")});
    EXPECT_EQ(counts, (WatchAddCounts{2, 1, 1}));

    const std::vector<WatchSailing> valid{sailing("12:00")};
    try {
        // Interval 45 is refused with this message, so no record in the batch is stored.
        add_availability_watches(valid, INSTALLATION, 45, {}, db_);
        FAIL() << "interval 45 accepted";
    } catch (const ValidationError& error) {
        EXPECT_STREQ(error.what(), "Das Prüfintervall ist nicht freigegeben.");
    }
    // The interval given as text must be a whole number; "60.0" is refused.
    EXPECT_THROW(add_availability_watches(valid, INSTALLATION, std::string_view("60.0"), {}, db_), ValidationError);
    EXPECT_THROW(add_availability_watches(valid, "keine-uuid", 60, {}, db_), ValidationError);
    // None of the three refused calls stored anything.
    EXPECT_EQ(all_rows().size(), 2u);

    // The interval text is trimmed before it is checked, and 30 is an accepted value.
    EXPECT_EQ(add_availability_watches(valid, INSTALLATION, std::string_view(" 30 "), {}, db_).added, 1);
}

// The sweep ends a watch that is marked free but was never checked (9:05) and one whose departure
// has since been booked (11:00). It keeps a free watch that was already checked (10:00), and also
// 12:00, whose journey was inserted with the extra field 0.
TEST_F(WatchStore, SweepEndsFreeNeverCheckedAndMeanwhileBookedWatches) {
    add({sailing("9:05"), sailing("10:00"), sailing("11:00"), sailing("12:00")});
    sql("UPDATE availability_watches SET last_status_code = 'OK' WHERE departure_time IN ('9:05', '10:00')");
    sql("UPDATE availability_watches SET last_checked_at = '2030-06-01T08:00:00+02:00' "
        "WHERE departure_time = '10:00'");
    insert_journey(db_, {std::string(DAY), "11:00", "Dagebüll", "Wyk / Föhr"});
    insert_journey(db_, {std::string(DAY), "12:00", "Dagebüll", "Wyk / Föhr", 0});

    EXPECT_EQ(deactivate_invalid_availability_watches(db_), 2);
    std::vector<std::string> active;
    for (const AvailabilityWatch& watch : get_availability_watches(INSTALLATION, true, db_)) {
        active.push_back(watch.departure_time);
    }
    EXPECT_EQ(active, (std::vector<std::string>{"10:00", "12:00"}));
    // A second sweep finds nothing more to end.
    EXPECT_EQ(deactivate_invalid_availability_watches(db_), 0);
}

// Listing only active watches runs the sweep first, so a watch planted as free and never checked
// is ended and left out of the list.
TEST_F(WatchStore, ActiveListingRunsTheSweepFirst) {
    add({sailing("9:05")});
    sql("UPDATE availability_watches SET last_status_code = 'OK'");
    EXPECT_TRUE(get_availability_watches(INSTALLATION, true, db_).empty());
    EXPECT_EQ(all_rows().at(0).active, 0);
}

// Another connection holds an immediate transaction. The listing returns because, with nothing to
// sweep, it takes no write lock.
TEST_F(WatchStore, ActiveListingWithNothingToSweepLeavesWritersAlone) {
    add({sailing("9:05")});
    ClosingConnection writer = connect_db(db_);
    writer.begin_immediate();
    // Would wait for the writer's lock (and fail) if the listing took one.
    EXPECT_EQ(1u, get_availability_watches(INSTALLATION, true, db_).size());
}

TEST_F(WatchStore, ListingOrdersByDayClockTextRouteAndFiltersByInstallation) {
    add({sailing("9:05", "OVB", "2030-06-03"), sailing("10:00"), sailing("9:05"),
         sailing("9:05", "OVB", std::string(DAY), "DEWYK", "DEDAG")});
    add_availability_watches(std::vector<WatchSailing>{sailing("8:00")}, OTHER_INSTALLATION, 1440, {}, db_);

    std::vector<std::string> order;
    for (const AvailabilityWatch& watch : get_availability_watches(INSTALLATION, true, db_)) {
        order.push_back(watch.travel_date + " " + watch.departure_time + " " + watch.origin);
    }
    // Ordered by day, then by clock as text ("10:00" before "9:05"), then by origin. Only this
    // installation's four watches appear.
    EXPECT_EQ(order, (std::vector<std::string>{"2030-06-02 10:00 DEDAG", "2030-06-02 9:05 DEDAG",
                                               "2030-06-02 9:05 DEWYK", "2030-06-03 9:05 DEDAG"}));
    // An empty installation lists the watches of every installation.
    EXPECT_EQ(get_availability_watches(std::string_view{}, true, db_).size(), 5u);
    // The braced upper-case spelling of the installation matches the same four watches.
    EXPECT_EQ(get_availability_watches("{0F8FAD5B-D9CB-469F-A165-70867728950E}", true, db_).size(), 4u);

    // Gives the day, origin, destination and clock of each watch of the given installation.
    const std::set<WatchedDepartureKey> keys = watched_departure_keys(OTHER_INSTALLATION, db_);
    EXPECT_EQ(keys, (std::set<WatchedDepartureKey>{{"2030-06-02", "DEDAG", "DEWYK", "8:00"}}));
}

TEST_F(WatchStore, EndingWatchesCountsExistingRowsOnly) {
    add({sailing("9:05"), sailing("10:00")});
    const std::int64_t first = all_rows().at(0).id;
    // An empty id list returns 0 without creating a file that does not exist yet.
    EXPECT_EQ(deactivate_availability_watches(std::span<const std::int64_t>{}, db_), 0);
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "nie.sqlite3"));
    EXPECT_EQ(deactivate_availability_watches(std::span<const std::int64_t>{}, folder_.path() / "nie.sqlite3"), 0);
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "nie.sqlite3"));

    const std::array<std::int64_t, 3> ids{first, first, 999};
    // A duplicated id counts once and an unknown id not at all.
    EXPECT_EQ(deactivate_availability_watches(ids, db_), 1);
    // Ending a watch that has already ended still counts it.
    EXPECT_EQ(deactivate_availability_watches(ids, db_), 1);  // already ended still counts
    const std::array<std::string, 2> texts{std::to_string(first), "zwei"};
    // Ids given as text must all be whole numbers; "zwei" makes the whole call throw.
    EXPECT_THROW(deactivate_availability_watches(texts, db_), ValidationError);
    // Only the 10:00 watch is still active.
    EXPECT_EQ(get_availability_watches(INSTALLATION, true, db_).size(), 1u);
}

TEST_F(WatchStore, ActiveWatchLookupNeedsAValidClockAndTheSameInstallation) {
    add({sailing("9:05")});
    // The lookup compares clocks as minutes, so "09:05" finds the stored "9:05".
    EXPECT_TRUE(active_watch_id_for_departure(INSTALLATION, sailing("09:05"), db_).has_value());
    EXPECT_FALSE(active_watch_id_for_departure(OTHER_INSTALLATION, sailing("9:05"), db_).has_value());
    EXPECT_FALSE(active_watch_id_for_departure(INSTALLATION, sailing("9:5"), db_).has_value());
    const std::filesystem::path untouched = folder_.path() / "nie.sqlite3";
    // An invalid clock yields no id without the file even being created.
    EXPECT_FALSE(active_watch_id_for_departure(INSTALLATION, sailing("kaputt"), untouched).has_value());
    EXPECT_FALSE(std::filesystem::exists(untouched));
}

TEST(WatchSailingRecord, ReadsJsonKeysWithDateFallback) {
    // A null travel_date makes day() fall back to "date". The status code keeps its lower case, a
    // missing status becomes empty, and extra keys are ignored.
    const WatchSailing from_json = watch_sailing(nlohmann::json::parse(
        R"({"travel_date": null, "date": "2030-06-02", "origin": "DEDAG", "destination": "DEWYK",
            "departure_time": "9:05", "status_code": "ovb", "duration_min": 45})"));
    EXPECT_EQ(from_json.day(), "2030-06-02");
    EXPECT_EQ(from_json.status, "");
    EXPECT_EQ(from_json.status_code, "ovb");
    // A JSON value that is not an object gives a record with an empty day.
    EXPECT_EQ(watch_sailing(nlohmann::json::array()).day(), "");
}

}  // namespace
}  // namespace quellmar::core
