// Importing an older timetable file: every direction of every day is stored,
// departures outside the days are only counted, and a file with any fault
// stores nothing at all.
#include "core/explorer/legacy_timetable_import.hpp"

#include "core/explorer/explorer_test_support.hpp"
#include "core/explorer/timetable_queries.hpp"
#include "core/gateway/coverage.hpp"
#include "frame/locations.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quellmar::core {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Seven days from 2099-07-01. The first day has two departures in the same direction, listed with
// 10:30 before 08:15. The last day has one departure in another direction. A fourth departure
// falls on 2099-07-08, the day after the week. The duration "45" is written as text.
constexpr const char* WEEK = R"({
  "start_date": "2099-07-01",
  "days": 7,
  "departures": [
    {"date": "2099-07-01", "origin": "DEDAG", "destination": "DEWYK", "departure_time": "10:30",
     "voyage_number": "F3003", "status_code": "OK", "status": "Fährt / auswählbar", "duration_min": "45"},
    {"date": "2099-07-01", "origin": "DEDAG", "destination": "DEWYK", "departure_time": "08:15",
     "voyage_number": "F3001", "vessel": "UT", "vessel_name": "Uthlande"},
    {"date": "2099-07-07", "origin": "DE72C", "destination": "DEHGE", "departure_time": "16:00"},
    {"date": "2099-07-08", "origin": "DEDAG", "destination": "DEWYK", "departure_time": "08:15"}
  ]
})";

// `db` and `sandbox` come from ExplorerDatabase. `write` always uses the file name that the
// default-path test expects, so each call replaces the previous file.
struct LegacyTimetableImportTest : ::testing::Test, testing::ExplorerDatabase {
    std::filesystem::path write(const std::string& content) const {
        return sandbox.folder().write("fahrplan_7_tage.json", content);
    }
};

// Coverage is counted per day and direction: 7 days × 12 directions = 84. All four departures are
// counted, but the 2099-07-08 one is not stored, which leaves three sailings.
TEST_F(LegacyTimetableImportTest, SevenDaysStoreEightyFourDayRoutes) {
    const LegacyImportCounts counts = import_legacy_timetable(write(WEEK), db);
    EXPECT_EQ(counts, (LegacyImportCounts{4, 84}));
    EXPECT_EQ(to_json(counts).dump(), R"({"departures":4,"coverage":84})");

    const TimetableDatabaseStatus status = timetable_database_status(db);
    EXPECT_EQ(status.coverage, 84);
    EXPECT_EQ(status.sailings, 3);  // the day after the week is not stored
    EXPECT_EQ(status.first_day, "2099-07-01");
    EXPECT_EQ(status.last_day, "2099-07-07");
    // The file only has departures from DE72C to DEHGE, yet the reverse direction is covered on
    // all 7 days. Every direction of every day gets coverage, whether or not it has departures.
    EXPECT_EQ(coverage_dates_for_route("DEHGE", "DE72C", db).size(), 7u);

    // The sailings come back sorted by departure time, so F3001 at 08:15 is first even though the
    // file lists it second. The text "45" has become the integer 45, and the source label defaults
    // to "legacy-json".
    const std::vector<StoredSailing> sailings = get_sailings("2099-07-01", "DEDAG", "DEWYK", db);
    ASSERT_EQ(sailings.size(), 2u);
    EXPECT_EQ(sailings[0].fields.voyage_number, "F3001");
    EXPECT_EQ(sailings[0].fields.vessel_code, "UT");
    EXPECT_EQ(sailings[1].fields.duration_min, 45);
    EXPECT_EQ(sailings[1].source, "legacy-json");
    // A direction with no departures still has a coverage row; its result count is 0.
    EXPECT_EQ(coverage_info("2099-07-02", "DEIAM", "DEWYK", db)->result_count, 0);
}

TEST_F(LegacyTimetableImportTest, DefaultsAndOptionalMembers) {
    // One day by default, an own source label, a byte-order mark.
    const LegacyImportCounts counts = import_legacy_timetable(
        write("\xEF\xBB\xBF" R"({"start_date": "2099-07-01", "source": "alt",)"
              R"( "departures": [{"date": "2099-07-01", "origin": "DEWYK", "destination": "DEDAG"}]})"),
        db);
    // When "days" is missing the import covers one day, so 12 coverage rows. The byte-order mark
    // is skipped. A departure without a time is still accepted, and the "source" member replaces
    // the default label.
    EXPECT_EQ(counts, (LegacyImportCounts{1, 12}));
    EXPECT_EQ(coverage_info("2099-07-01", "DEWYK", "DEDAG", db)->source, "alt");

    // "days" given as the text "3" is read as 3, giving 36 coverage rows. A missing departures
    // list counts as zero departures. With "days" at 0 nothing is covered and no error is raised.
    EXPECT_EQ(import_legacy_timetable(write(R"({"start_date": "2099-08-01", "days": "3"})"), db),
              (LegacyImportCounts{0, 36}));
    EXPECT_EQ(import_legacy_timetable(write(R"({"start_date": "2099-09-01", "days": 0})"), db),
              (LegacyImportCounts{0, 0}));
}

// After each failure the database file must not exist. So nothing, not even an empty database, is
// written until the whole file has passed its checks.
TEST_F(LegacyTimetableImportTest, AFaultyFileStoresNothing) {
    struct Case {
        const char* name;
        std::string content;
        const char* message;
    };
    // The first departure is valid and the second lacks a destination. The message names the
    // faulty one by its position counting from one ("Abfahrt 2"), and the valid first one is not
    // stored either.
    const std::string bad_departure = R"({"start_date": "2099-07-01", "days": 7, "departures": [
        {"date": "2099-07-01", "origin": "DEDAG", "destination": "DEWYK", "departure_time": "08:15"},
        {"date": "2099-07-01", "origin": "DEDAG", "departure_time": "10:30"}]})";
    // "45 min" is refused, while the plain text "45" in WEEK is accepted.
    const std::string bad_duration = R"({"start_date": "2099-07-01", "departures": [
        {"date": "2099-07-01", "origin": "DEDAG", "destination": "DEWYK", "duration_min": "45 min"}]})";
    const Case cases[] = {
        {"no JSON", "{start_date", "kein gültiges JSON"},
        {"no object", "[]", "kein gültiges JSON"},
        {"start date missing", R"({"days": 7})", "fehlt start_date"},
        {"start date no ISO date", R"({"start_date": "01.07.2099"})", "kein gültiges Datum"},
        {"start date no text", R"({"start_date": 20990701})", "kein gültiges Datum"},
        {"days no whole number", R"({"start_date": "2099-07-01", "days": "sieben"})", "keine ganze Zahl"},
        {"departures no list", R"({"start_date": "2099-07-01", "departures": {}})", "keine Liste"},
        {"departure without destination", bad_departure, "Abfahrt 2"},
        {"departure with a bad duration", bad_duration, "ganze Zahl"},
    };
    // Only ValidationError is caught here, so any other exception type fails the test.
    for (const Case& c : cases) {
        try {
            import_legacy_timetable(write(c.content), db);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const ValidationError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.name;
        }
        EXPECT_FALSE(std::filesystem::exists(db)) << c.name;
    }
}

TEST_F(LegacyTimetableImportTest, AMissingFileFails) {
    // Only the general Error type is required here. The database must still not be created.
    EXPECT_THROW(import_legacy_timetable(sandbox.path() / "fehlt.json", db), Error);
    EXPECT_FALSE(std::filesystem::exists(db));
}

// The default path is the same file name, located directly in frame::code_root().
TEST_F(LegacyTimetableImportTest, TheDefaultFileLiesInTheCodeFolder) {
    EXPECT_EQ(legacy_timetable_path().filename(), "fahrplan_7_tage.json");
    EXPECT_EQ(legacy_timetable_path().parent_path(), frame::code_root());
}

}  // namespace
}  // namespace quellmar::core
