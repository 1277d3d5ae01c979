// The search over stored sailings (filters, LIKE text, limit), the change
// history's order and limit, the database status and the covered days.
#include "core/explorer/timetable_queries.hpp"

#include "core/explorer/explorer_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quellmar::core {
namespace {

using testing::departure;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct TimetableQueriesTest : ::testing::Test, testing::ExplorerDatabase {
    // Four departures in total. On 2099-07-01, F3003 is saved before F3001. The 2099-07-02 save
    // uses its own timestamp and the source "legacy-json".
    void fill() {
        save("2099-07-01", "DEDAG", "DEWYK",
             {departure("10:30", "F3003", "OVB", "Kfz ausgebucht", "Schleswig-Holstein"),
              departure("08:15", "F3001", "OK", "Fährt / auswählbar")});
        save("2099-07-01", "DEWYK", "DEDAG", {departure("09:00", "F3002", "OK", "Nur 50% Plätze")});
        save("2099-07-02", "DEDAG", "DEWYK", {departure("07:05", "F3101", "DEP30", "Keine weiteren Kfz-Reservierungen")},
             "2099-01-02T08:00:00+01:00", "legacy-json");
    }

    std::vector<std::string> voyages(const SailingQuery& query) const {
        std::vector<std::string> result;
        for (const StoredSailing& sailing : query_sailings(query, db)) result.push_back(sailing.fields.voyage_number);
        return result;
    }
};

struct QueryCase {
    const char* name;
    SailingQuery query;
    std::vector<std::string> voyages;
};

TEST_F(TimetableQueriesTest, FiltersJoinWithAndAndKeepTheOrder) {
    fill();
    // Starts from a default query and changes only what the lambda sets, so each case differs from
    // the default in one respect.
    const auto with = [](auto change) {
        SailingQuery query;
        change(query);
        return query;
    };
    // Default order is day, then route, then time: F3001 at 08:15 comes before F3003 at 10:30
    // although it was saved second. Search text is case-insensitive, trimmed, and treated as a
    // LIKE pattern, so "_" and "%" act as wildcards. A limit of 0 or below still returns one row.
    const std::vector<QueryCase> cases = {
        {"all, by day, route and time", {}, {"F3001", "F3003", "F3002", "F3101"}},
        {"from day", with([](SailingQuery& q) { q.from_day = "2099-07-02"; }), {"F3101"}},
        {"to day", with([](SailingQuery& q) { q.to_day = "2099-07-01"; }), {"F3001", "F3003", "F3002"}},
        {"origin and destination",
         with([](SailingQuery& q) {
             q.origin = "DEDAG";
             q.destination = "DEWYK";
         }),
         {"F3001", "F3003", "F3101"}},
        {"status code", with([](SailingQuery& q) { q.status_code = "OK"; }), {"F3001", "F3002"}},
        {"text in the vessel name, any case", with([](SailingQuery& q) { q.search_text = "schleswig"; }), {"F3003"}},
        {"text in the voyage number", with([](SailingQuery& q) { q.search_text = "F31"; }), {"F3101"}},
        {"text in the status", with([](SailingQuery& q) { q.search_text = "Reservierungen"; }), {"F3101"}},
        {"text in the source", with([](SailingQuery& q) { q.search_text = "legacy"; }), {"F3101"}},
        {"text is trimmed", with([](SailingQuery& q) { q.search_text = "  F3003 "; }), {"F3003"}},
        {"blanks only apply no text condition", with([](SailingQuery& q) { q.search_text = " \t "; }),
         {"F3001", "F3003", "F3002", "F3101"}},
        {"_ is a wildcard", with([](SailingQuery& q) { q.search_text = "F300_"; }), {"F3001", "F3003", "F3002"}},
        {"% is a wildcard", with([](SailingQuery& q) { q.search_text = "Nur%Plätze"; }), {"F3002"}},
        {"limit", with([](SailingQuery& q) { q.limit = 2; }), {"F3001", "F3003"}},
        {"limit 0 gives one row", with([](SailingQuery& q) { q.limit = 0; }), {"F3001"}},
        {"negative limit gives one row", with([](SailingQuery& q) { q.limit = -5; }), {"F3001"}},
        {"text that matches nothing", with([](SailingQuery& q) { q.search_text = "Hilligenlei"; }), {}},
    };
    for (const QueryCase& c : cases) EXPECT_THAT(voyages(c.query), ElementsAreArray(c.voyages)) << c.name;
}

TEST_F(TimetableQueriesTest, ChangesOnlyKeepsSailingsWithAChange) {
    fill();
    // A third save turns F3003 back to OK at a later stamp. F3001 is saved unchanged.
    save("2099-07-01", "DEDAG", "DEWYK",
         {departure("10:30", "F3003", "OK", "Fährt / auswählbar", "Schleswig-Holstein"),
          departure("08:15", "F3001", "OK", "Fährt / auswählbar")},
         "2099-01-03T08:00:00+01:00");
    SailingQuery query;
    // F3001 matches its earlier status, and F3002 and F3101 were each saved only once, so only
    // F3003 has a change row.
    query.changes_only = true;
    const std::vector<StoredSailing> sailings = query_sailings(query, db);
    ASSERT_EQ(sailings.size(), 1u);
    EXPECT_EQ(sailings[0].fields.voyage_number, "F3003");
    EXPECT_EQ(sailings[0].last_changed_at, "2099-01-03T08:00:00+01:00");
    // The change stamp comes from the third save. A stored sailing's JSON has 16 members.
    EXPECT_EQ(to_json(sailings[0]).size(), 16u);
}

TEST_F(TimetableQueriesTest, PastSailingsAreMarkedDepartedBeforeTheSearch) {
    // The sailing lies in the past and was saved with status OK.
    save("2020-03-01", "DEDAG", "DEWYK", {departure("08:15", "F3001", "OK", "Fährt / auswählbar")});
    SailingQuery query;
    query.status_code = "DEP";
    const std::vector<StoredSailing> sailings = query_sailings(query, db);
    ASSERT_EQ(sailings.size(), 1u);
    // The filter for DEP finds it, and its status reads "Abgefahren". Past sailings are rewritten
    // before the filter runs.
    EXPECT_EQ(sailings[0].fields.status, "Abgefahren");
}

TEST_F(TimetableQueriesTest, ChangeHistoryIsNewestFirstWithIdAsTieBreak) {
    // The first save of a day-route records no change rows.
    save("2099-07-01", "DEDAG", "DEWYK", {departure("08:15", "F3001", "OK", "frei")});
    // One stamp for an added and a changed departure, a later one for a removal.
    save("2099-07-01", "DEDAG", "DEWYK",
         {departure("08:15", "F3001", "OVB", "ausgebucht"), departure("10:30", "F3003", "OK", "frei")},
         "2099-02-01T10:00:00+01:00");
    save("2099-07-01", "DEDAG", "DEWYK", {departure("08:15", "F3001", "OVB", "ausgebucht")},
         "2099-02-02T10:00:00+01:00");

    const auto ids_and_types = [&](std::optional<std::int64_t> limit) {
        std::vector<std::string> result;
        for (const SailingChange& change : get_sailing_changes(limit, db)) {
            result.push_back(std::to_string(change.id) + " " + change.change_type);
        }
        return result;
    };
    // F3001 changed (id 1) and F3003 was added (id 2) under the same stamp. The later removal of
    // F3003 is id 3. Newest comes first, and within one stamp the higher id comes first.
    EXPECT_THAT(ids_and_types(std::nullopt), ElementsAre("3 removed", "2 added", "1 changed"));
    EXPECT_THAT(ids_and_types(2), ElementsAre("3 removed", "2 added"));
    // A limit of 0 still returns one row.
    EXPECT_THAT(ids_and_types(0), ElementsAre("3 removed"));

    const nlohmann::ordered_json json = to_json(get_sailing_changes(1, db).at(0));
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_THAT(keys, ElementsAre("id", "travel_date", "origin", "destination", "departure_time", "voyage_number",
                                  "change_type", "old_status_code", "new_status_code", "summary", "changed_at"));
    EXPECT_EQ(json["summary"], "Fahrt nicht mehr im Fahrplan");
}

TEST_F(TimetableQueriesTest, StatusOfAnEmptyDatabaseHasNoDays) {
    const TimetableDatabaseStatus status = timetable_database_status(db);
    // Without rows the counts are zero, and the day range and latest fetch are empty optionals
    // that serialise as null.
    EXPECT_EQ(status, (TimetableDatabaseStatus{0, 0, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(to_json(status).dump(),
              R"({"sailings":0,"coverage":0,"first_day":null,"last_day":null,"latest_fetch":null})");
}

TEST_F(TimetableQueriesTest, StatusCountsRowsAndFindsTheDayRangeAndLatestFetch) {
    fill();
    // An empty save adds coverage but no sailings.
    save("2099-06-30", "DEIAM", "DEDAG", {}, "2099-01-01T09:00:00+01:00");
    const TimetableDatabaseStatus status = timetable_database_status(db);
    // The empty save on 30 June still sets the first day, so the day range follows coverage, not
    // sailings. Coverage counts four day-routes, while sailings count four departures.
    EXPECT_EQ(status, (TimetableDatabaseStatus{4, 4, "2099-06-30", "2099-07-02", "2099-01-02T08:00:00+01:00"}));
}

TEST_F(TimetableQueriesTest, CoverageDatesBelongToOneDirection) {
    fill();
    save("2099-07-05", "DEDAG", "DEWYK", {});
    // Days come back sorted. The empty save on 5 July counts as covered.
    EXPECT_THAT(coverage_dates_for_route("DEDAG", "DEWYK", db), ElementsAre("2099-07-01", "2099-07-02", "2099-07-05"));
    EXPECT_THAT(coverage_dates_for_route("DEWYK", "DEDAG", db), ElementsAre("2099-07-01"));
    EXPECT_TRUE(coverage_dates_for_route("DEDAG", "DEIAM", db).empty());
    EXPECT_EQ(coverage_dates_to_json(coverage_dates_for_route("DEWYK", "DEDAG", db)).dump(), R"(["2099-07-01"])");
}

}  // namespace
}  // namespace quellmar::core
