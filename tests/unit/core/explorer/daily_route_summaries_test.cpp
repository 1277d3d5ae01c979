// Day-route summaries: the counts per coverage row, messages against the
// ordinary statuses, first and last departure, and the filters.
#include "core/explorer/daily_route_summaries.hpp"

#include "core/explorer/explorer_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace quellmar::core {
namespace {

using testing::departure;
using ::testing::ElementsAre;

// Messages arrive as one comma-joined string in no fixed order, so the test compares them as a
// set; a message that itself contained a comma would be split.
std::set<std::string> split_messages(const std::string& joined) {
    std::set<std::string> parts;
    std::stringstream stream(joined);
    for (std::string part; std::getline(stream, part, ',');) parts.insert(part);
    return parts;
}

TEST(OrdinaryStatus, NeedsAStandardCodeAndAStandardText) {
    struct Case {
        const char* code;
        const char* status;
        bool ordinary;
    };
    // Code and text are checked separately, and each must be one of the listed standard values
    // exactly, so a changed letter case in either makes the status not ordinary.
    const Case cases[] = {
        {"OK", "Fährt / auswählbar", true},
        {"DEP30", "Keine weiteren Kfz-Reservierungen", true},
        {"OVB", "Kfz ausgebucht", true},
        {"DEP", "Abgefahren", true},
        {"OK", "Abgefahren", true},  // any standard text with any standard code
        {"OK", "Nur Fußgänger", false},
        {"OK", "fährt / auswählbar", false},
        {"XYZ", "Fährt / auswählbar", false},
        {"ok", "Fährt / auswählbar", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_ordinary_status(c.code, c.status), c.ordinary) << c.code << " " << c.status;
}

// ExplorerDatabase supplies the sandboxed db path and save, which writes one coverage row with its
// sailings.
struct DailyRouteSummariesTest : ::testing::Test, testing::ExplorerDatabase {
    void fill() {
        // The departures are unsorted and mixed in form: "9:05" has no leading zero and "später"
        // has no clock time at all.
        save("2099-07-01", "DEDAG", "DEWYK",
             {departure("10:30", "F3003", "OVB", "Kfz ausgebucht"), departure("9:05", "F3002", "DEP30", "Keine weiteren Kfz-Reservierungen"),
              departure("12:00", "F3005", "OK", "Nur Fußgänger"), departure("08:15", "F3001", "OK", "Fährt / auswählbar"),
              departure("13:00", "F3007", "XYZ", "Abgefahren"), departure("14:00", "F3009", "OK", "Nur Fußgänger"),
              departure("später", "F3011", "OK", "Fährt / auswählbar")});
        // A coverage row with no sailings, with its own stamp and source, still yields a summary.
        save("2099-07-01", "DEWYK", "DEDAG", {}, "2099-01-05T10:00:00+01:00", "leer");
        // A past day, so the summary step treats its departure as departed.
        save("2020-03-01", "DEDAG", "DEWYK", {departure("08:15", "F3001", "OK", "Fährt / auswählbar")});
    }
};

TEST_F(DailyRouteSummariesTest, CountsEachCoverageRowOrderedByDayAndRoute) {
    fill();
    const std::vector<DayRouteSummary> summaries = daily_route_summaries({}, db);
    ASSERT_EQ(summaries.size(), 3u);

    // The past day was marked departed (and so changed) before counting.
    const DayRouteSummary& past = summaries[0];
    EXPECT_EQ(past.travel_date, "2020-03-01");
    EXPECT_EQ(past.total, 1);
    EXPECT_EQ(past.bookable, 0);
    EXPECT_EQ(past.departed, 1);
    EXPECT_EQ(past.changed, 1);
    EXPECT_EQ(past.messages, std::nullopt);

    const DayRouteSummary& day = summaries[1];
    EXPECT_EQ(day.origin, "DEDAG");
    EXPECT_EQ(day.destination, "DEWYK");
    EXPECT_EQ(day.fetched_at, "2099-01-01T12:00:00+01:00");
    EXPECT_EQ(day.source, "test-quelle");
    // Messages come from the three departures whose code or text is not standard. The two "Nur
    // Fußgänger" rows give one message, and the XYZ row gives "Abgefahren" although its text is
    // standard.
    EXPECT_EQ(day.total, 7);
    EXPECT_EQ(day.bookable, 4);
    EXPECT_EQ(day.unavailable, 2);
    EXPECT_EQ(day.departed, 0);
    EXPECT_EQ(day.changed, 0);
    ASSERT_TRUE(day.messages.has_value());
    EXPECT_EQ(split_messages(*day.messages), (std::set<std::string>{"Nur Fußgänger", "Abgefahren"}));
    // The earliest clock time, 08:15, is written as 8:15; "später" has no clock time and does not
    // become the last departure, so 14:00 does.
    EXPECT_EQ(day.first_departure, "8:15");
    EXPECT_EQ(day.last_departure, "14:00");

    const DayRouteSummary& empty = summaries[2];
    // A coverage row with no sailings gives all counts zero, no messages and empty first and last
    // departures.
    EXPECT_EQ(empty, (DayRouteSummary{"2099-07-01", "DEWYK", "DEDAG", "2099-01-05T10:00:00+01:00", "leer", 0, 0, 0, 0,
                                      0, std::nullopt, "", ""}));
    // The JSON keeps field order and writes absent messages as null.
    EXPECT_EQ(to_json(empty).dump(),
              R"({"travel_date":"2099-07-01","origin":"DEWYK","destination":"DEDAG",)"
              R"("fetched_at":"2099-01-05T10:00:00+01:00","source":"leer","total":0,"bookable":0,)"
              R"("unavailable":0,"departed":0,"changed":0,"messages":null,"first_departure":"","last_departure":""})");
}

TEST_F(DailyRouteSummariesTest, EarlyDeparturesAreWrittenWithoutLeadingZero) {
    save("2099-07-03", "DEDAG", "DEIAM", {departure("00:30", "", "OK", "Fährt / auswählbar"),
                                          departure("07:05", "F1", "OK", "Fährt / auswählbar")});
    const std::vector<DayRouteSummary> summaries = daily_route_summaries({}, db);
    ASSERT_EQ(summaries.size(), 1u);
    // Hours are written without a leading zero, so midnight's half hour becomes 0:30 rather than
    // 00:30.
    EXPECT_EQ(summaries[0].first_departure, "0:30");
    EXPECT_EQ(summaries[0].last_departure, "7:05");
}

TEST_F(DailyRouteSummariesTest, FiltersByDayRangeAndRoute) {
    fill();
    const auto days_and_routes = [&](const RouteSummaryFilter& filter) {
        std::vector<std::string> result;
        for (const DayRouteSummary& s : daily_route_summaries(filter, db)) {
            result.push_back(s.travel_date + " " + s.origin + "-" + s.destination);
        }
        return result;
    };
    // The filter fields are first day, last day, origin and destination; nullopt sets no day bound
    // and an empty code sets no route bound.
    EXPECT_THAT(days_and_routes({"2099-01-01", std::nullopt, "", ""}),
                ElementsAre("2099-07-01 DEDAG-DEWYK", "2099-07-01 DEWYK-DEDAG"));
    // Only the 2020 day lies on or before 2099-06-30.
    EXPECT_THAT(days_and_routes({std::nullopt, "2099-06-30", "", ""}), ElementsAre("2020-03-01 DEDAG-DEWYK"));
    EXPECT_THAT(days_and_routes({std::nullopt, std::nullopt, "DEWYK", ""}), ElementsAre("2099-07-01 DEWYK-DEDAG"));
    // Results stay ordered by day, so the 2020 row comes first.
    EXPECT_THAT(days_and_routes({std::nullopt, std::nullopt, "", "DEWYK"}),
                ElementsAre("2020-03-01 DEDAG-DEWYK", "2099-07-01 DEDAG-DEWYK"));
}

}  // namespace
}  // namespace quellmar::core
