// The timetable store against a real database file: what a save writes,
// which changes it records, what a failed or killed save leaves behind, and
// the departed marking and ordering of the reading side.
#include "core/gateway/timetable_store.hpp"

#include "core/database/connection.hpp"
#include "core/database/database_error.hpp"
#include "frame/errors.hpp"
#include "../database/database_test_support.hpp"
#include "../../support/sandbox.hpp"

#include <gtest/gtest.h>

#include <memory>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quellmar::core {
namespace {

using core::testing::query_rows;
using core::testing::Rows;

// The day-route every fixture save() writes to.
constexpr std::string_view DAY = "2030-06-01";
constexpr std::string_view FROM = "DEDAG";
constexpr std::string_view TO = "DEWYK";

// Only departure, voyage number and status vary between test rows. The defaults are no voyage
// number and status OK / "frei", and every other field is fixed.
SailingRow row(std::string departure, std::string voyage = "", std::string code = "OK", std::string status = "frei") {
    SailingRow r;
    r.date = "1999-01-01";  // the store takes day and route from its arguments
    r.origin = "XX";
    r.destination = "YY";
    r.departure_time = std::move(departure);
    r.arrival_time = "10:00";
    r.duration_min = 45;
    r.vessel_code = "UAL";
    r.vessel_name = "Uthlande";
    r.voyage_number = std::move(voyage);
    r.status_code = std::move(code);
    r.status = std::move(status);
    return r;
}

class TimetableStore : public ::testing::Test {
protected:
    // Fixes the save clock to the given stamp, so fetched_at, last_changed_at and changed_at come
    // out as that exact string. Returns what save_timetable returns: the saved row count in the
    // tests below.
    std::size_t save(const std::vector<SailingRow>& rows, const std::string& stamp,
                     const std::string& source = "test-quelle") {
        SaveTimetableHooks hooks;
        hooks.now = [stamp] { return stamp; };
        return save_timetable(DAY, FROM, TO, rows, source, db_, hooks);
    }

    // Column positions used by the tests: 0–2 are date and route, 3 departure, 4 voyage, 5 status
    // code, 6 change summary, 7 last change, 8 fetched_at and 9 source.
    Rows sailings() {
        return query_rows(db_,
                          "SELECT travel_date, origin, destination, departure_time, voyage_number, status_code, "
                          "change_summary, last_changed_at, fetched_at, source FROM sailings ORDER BY id");
    }

    // Change entries in insertion order. Several tests depend on that order, for example added
    // before removed.
    Rows changes() {
        return query_rows(db_,
                          "SELECT departure_time, voyage_number, change_type, old_status_code, new_status_code, "
                          "summary, changed_at FROM sailing_changes ORDER BY id");
    }

    quellmar::testing::DataRootSandbox sandbox_;
    // Built after sandbox_ because of declaration order. DefaultSourceIsTheBookingPage reassigns
    // it to the program's default path.
    std::filesystem::path db_ = sandbox_.path() / "data" / "store.sqlite3";
};

// Save stamps one hour apart, in rising order.
constexpr const char* T1 = "2030-05-01T08:00:00+02:00";
constexpr const char* T2 = "2030-05-01T09:00:00+02:00";
constexpr const char* T3 = "2030-05-01T10:00:00+02:00";

TEST_F(TimetableStore, FirstSaveRecordsNoChanges) {
    EXPECT_EQ(save({row("07:00"), row("09:00", "F1"), row("11:00"), row("13:00"), row("15:00")}, T1), 5u);

    const Rows stored = sailings();
    ASSERT_EQ(stored.size(), 5u);
    for (const auto& sailing : stored) {
        EXPECT_EQ(std::vector<std::string>(sailing.begin(), sailing.begin() + 3),
                  (std::vector<std::string>{"2030-06-01", "DEDAG", "DEWYK"}));
        // A first save of a day-route leaves both the change summary and the last-change stamp
        // empty.
        EXPECT_EQ(sailing[6], "");
        EXPECT_EQ(sailing[7], "");
        EXPECT_EQ(sailing[8], T1);
        EXPECT_EQ(sailing[9], "test-quelle");
    }
    EXPECT_TRUE(changes().empty());
    const std::optional<CoverageInfo> coverage = coverage_info(DAY, FROM, TO, db_);
    ASSERT_TRUE(coverage);
    // Coverage holds the day-route, the save stamp, the row count and the source.
    EXPECT_EQ(*coverage, (CoverageInfo{"2030-06-01", "DEDAG", "DEWYK", T1, 5, "test-quelle"}));
    EXPECT_TRUE(has_coverage(DAY, FROM, TO, db_));
    // Coverage is per direction: the reverse route on the same day stays uncovered.
    EXPECT_FALSE(has_coverage(DAY, TO, FROM, db_));
}

TEST_F(TimetableStore, StatusChangeIsOneChangedEntry) {
    save({row("09:00", "F1"), row("11:00")}, T1);
    // Only the status code differs. The summary quotes the old and new status texts, not the
    // codes. The unchanged 11:00 row keeps an empty summary and stamp.
    save({row("09:00", "F1", "OVB", "ausgebucht"), row("11:00")}, T2);

    EXPECT_EQ(changes(), (Rows{{"09:00", "F1", "changed", "OK", "OVB",
                                "Geändert: Kfz-Buchbarkeit von „frei“ zu „ausgebucht“", T2}}));
    const Rows stored = sailings();
    EXPECT_EQ(stored[0][6], "Geändert: Kfz-Buchbarkeit von „frei“ zu „ausgebucht“");
    EXPECT_EQ(stored[0][7], T2);
    EXPECT_EQ(stored[1][6], "");
    EXPECT_EQ(stored[1][7], "");
}

TEST_F(TimetableStore, IdenticalSaveCarriesSummariesOverAndRenewsStamps) {
    save({row("09:00", "F1"), row("11:00")}, T1);
    save({row("09:00", "F1", "OVB", "ausgebucht"), row("11:00")}, T2);
    const Rows changes_before = changes();

    // Same content from another source. No change entry is added, and the earlier summary and
    // change stamp are carried over. fetched_at and source are renewed on every row and in the
    // coverage.
    save({row("09:00", "F1", "OVB", "ausgebucht"), row("11:00")}, T3, "andere-quelle");

    EXPECT_EQ(changes(), changes_before);
    const Rows stored = sailings();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0][6], "Geändert: Kfz-Buchbarkeit von „frei“ zu „ausgebucht“");
    EXPECT_EQ(stored[0][7], T2);
    for (const auto& sailing : stored) {
        EXPECT_EQ(sailing[8], T3);
        EXPECT_EQ(sailing[9], "andere-quelle");
    }
    const std::optional<CoverageInfo> coverage = coverage_info(DAY, FROM, TO, db_);
    ASSERT_TRUE(coverage);
    EXPECT_EQ(coverage->fetched_at, T3);
    EXPECT_EQ(coverage->source, "andere-quelle");
}

TEST_F(TimetableStore, ArrivalAndVesselChange) {
    save({row("09:00")}, T1);
    SailingRow changed = row("09:00");
    changed.arrival_time = "10:05";
    changed.vessel_name = "Norderaue";
    save({changed}, T2);
    // Two changed fields on a row without a voyage number give one entry that names both, arrival
    // before vessel.
    EXPECT_EQ(changes(), (Rows{{"09:00", "", "changed", "OK", "OK", "Geändert: Ankunft, Schiff", T2}}));
}

TEST_F(TimetableStore, EmptyFetchOnCoveredDayRouteRemovesEverything) {
    save({row("09:00", "F1", "OVB", "ausgebucht"), row("11:00")}, T1);
    // An empty fetch still returns 0 and keeps the coverage, now with count 0. Each stored row
    // gets its own removed entry with its last status code and an empty new code.
    EXPECT_EQ(save({}, T2), 0u);

    EXPECT_TRUE(sailings().empty());
    EXPECT_EQ(changes(), (Rows{{"09:00", "F1", "removed", "OVB", "", "Fahrt nicht mehr im Fahrplan", T2},
                               {"11:00", "", "removed", "OK", "", "Fahrt nicht mehr im Fahrplan", T2}}));
    const std::optional<CoverageInfo> coverage = coverage_info(DAY, FROM, TO, db_);
    ASSERT_TRUE(coverage);
    EXPECT_EQ(coverage->result_count, 0);
    EXPECT_EQ(coverage->fetched_at, T2);
}

TEST_F(TimetableStore, NewDepartureOnCoveredDayRoute) {
    save({row("09:00")}, T1);
    save({row("09:00"), row("12:00", "", "OVB", "ausgebucht")}, T2);
    // An added entry has an empty old status, and the new row carries the summary and stamp
    // itself.
    EXPECT_EQ(changes(), (Rows{{"12:00", "", "added", "", "OVB", "Neue Fahrt im Fahrplan", T2}}));
    EXPECT_EQ(sailings()[1][6], "Neue Fahrt im Fahrplan");
    EXPECT_EQ(sailings()[1][7], T2);
}

TEST_F(TimetableStore, MovedDepartureByVoyageNumberIsOneChange) {
    // The voyage number F1 ties the two departure times together, so the move is one changed
    // entry.
    save({row("09:00", "F1")}, T1);
    save({row("09:10", "F1")}, T2);
    EXPECT_EQ(changes(), (Rows{{"09:10", "F1", "changed", "OK", "OK", "Geändert: Abfahrt", T2}}));
}

TEST_F(TimetableStore, MovedDepartureWithoutVoyageNumberIsRemovedAndAdded) {
    save({row("09:00")}, T1);
    // Without a voyage number the departure time is the identity. 09:10 is therefore new and 09:00
    // gone, and the added entry is written before the removed one.
    save({row("09:10")}, T2);
    EXPECT_EQ(changes(), (Rows{{"09:10", "", "added", "", "OK", "Neue Fahrt im Fahrplan", T2},
                               {"09:00", "", "removed", "OK", "", "Fahrt nicht mehr im Fahrplan", T2}}));
}

TEST_F(TimetableStore, VoyageNumberEqualToATimeIsAnotherDeparture) {
    save({row("09:00")}, T1);
    // A voyage number never matches a departure time. The row keyed by voyage "09:00" does not
    // continue the row keyed by departure 09:00.
    save({row("09:00", "09:00")}, T2);
    EXPECT_EQ(changes(), (Rows{{"09:00", "09:00", "added", "", "OK", "Neue Fahrt im Fahrplan", T2},
                               {"09:00", "", "removed", "OK", "", "Fahrt nicht mehr im Fahrplan", T2}}));
}

TEST_F(TimetableStore, LastStoredRowOfOneIdentityIsCompared) {
    save({row("09:00", "F1"), row("09:30", "F1")}, T1);
    save({row("09:30", "F1")}, T2);
    // Compared with the 09:00 row this would be a changed departure time; the
    // other row of the identity is replaced without a removal entry.
    EXPECT_TRUE(changes().empty());
    // The 09:00 row of F1 is gone without any change entry.
    EXPECT_EQ(sailings().size(), 1u);
}

TEST_F(TimetableStore, DuplicateRowsRollTheWholeSaveBack) {
    save({row("09:00", "F1"), row("11:00")}, T1);
    save({row("09:00", "F1", "OVB", "ausgebucht"), row("11:00")}, T2);
    const Rows before = core::testing::dump_rows(db_);

    // The duplicate F1 row fails the save. The 13:00 row that came before it is rolled back too,
    // and the whole dump stays unchanged.
    EXPECT_THROW(save({row("13:00"), row("09:00", "F1"), row("09:00", "F1")}, T3), DatabaseError);

    EXPECT_EQ(core::testing::dump_rows(db_), before);
}

TEST_F(TimetableStore, BadDurationFailsBeforeTheFileIsTouched) {
    // The string "45" is accepted as a duration, "lang" is not. The error comes before the
    // database file is even created.
    const nlohmann::ordered_json rows = nlohmann::ordered_json::parse(
        R"([{"departure_time": "09:00", "duration_min": "45"}, {"departure_time": "10:00", "duration_min": "lang"}])");
    EXPECT_THROW(save_timetable(DAY, FROM, TO, rows, "quelle", db_), ValidationError);
    EXPECT_FALSE(std::filesystem::exists(db_));
}

TEST_F(TimetableStore, ObjectRowsAreNormalised) {
    // In object rows, "vessel" fills the vessel code, the string duration becomes 45, and the
    // numeric voyage number is stored as "17".
    const nlohmann::ordered_json rows = nlohmann::ordered_json::parse(
        R"([{"departure_time": "09:00", "duration_min": "45", "vessel": "UAL", "voyage_number": 17}])");
    EXPECT_EQ(save_timetable(DAY, FROM, TO, rows, "quelle", db_), 1u);
    EXPECT_EQ(query_rows(db_, "SELECT departure_time, duration_min, vessel_code, voyage_number FROM sailings"),
              (Rows{{"09:00", "45", "UAL", "17"}}));
}

TEST_F(TimetableStore, DefaultSourceIsTheBookingPage) {
    // The default source is the portal origin followed by /buchen.
    quellmar::testing::ScopedEnv origin("QUELLMAR_PORTAL_ORIGIN", "https://portal.test");
    // Defaults throughout: the timetable database below the sandboxed data root.
    db_ = db_path();
    // No path argument, so the save goes to db_path(), which db_ now points at.
    save_timetable(DAY, FROM, TO, std::vector<SailingRow>{row("09:00")});
    EXPECT_EQ(coverage_info(DAY, FROM, TO, db_)->source, "https://portal.test/buchen");
}

#ifndef _WIN32  // kills a forked child
// A save killed while its transaction is open: the hot journal brings the
// file back to the previous save at the next opening.
TEST_F(TimetableStore, SaveKilledInsideItsTransactionLeavesThePreviousState) {
    save({row("09:00", "F1"), row("11:00")}, T1);
    save({row("09:00", "F1", "OVB", "ausgebucht"), row("11:00")}, T2);
    const Rows before = core::testing::dump_rows(db_);
    // Lets the test show that the killed save had already grown the file itself.
    const std::uintmax_t size_before = std::filesystem::file_size(db_);

    // The child writes one byte through this pipe once it stands just before its commit.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::close(pipe_fds[0]);
        SaveTimetableHooks hooks;
        hooks.now = [] { return std::string(T3); };
        // Signals readiness, then waits forever with the transaction open until the parent kills
        // it. Exit codes 1–3 mark a child that returned, threw or could not write; the WIFSIGNALED
        // check rejects any of them.
        hooks.before_commit = [&] {
            const char ready = 'x';
            if (::write(pipe_fds[1], &ready, 1) != 1) ::_exit(3);
            for (;;) ::pause();
        };
        // Enough rows to spill SQLite's page cache, so the killed save has
        // written into the file itself and only the journal can undo it.
        std::vector<SailingRow> rows{row("13:00"), row("09:00", "F1")};
        // Departure texts Z0 to Z9999, each a distinct departure without a voyage number.
        for (int index = 0; index < 10000; ++index) rows.push_back(row("Z" + std::to_string(index)));
        try {
            save_timetable(DAY, FROM, TO, rows, "kind", db_, hooks);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(1);
    }
    ::close(pipe_fds[1]);
    char ready = 0;
    // Blocks until the child writes its byte. If the child exits first, the read gets 0 bytes and
    // the assertion below fails.
    const ssize_t got = ::read(pipe_fds[0], &ready, 1);
    ::close(pipe_fds[0]);
    ASSERT_EQ(got, 1) << "the child never reached its commit";
    // A journal file and a larger database file show that the uncommitted save has reached the
    // disk.
    EXPECT_TRUE(std::filesystem::exists(db_.string() + "-journal"));
    EXPECT_GT(std::filesystem::file_size(db_), size_before);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    // The next opening rolls the hot journal back, so the rows equal those of the second save.
    EXPECT_EQ(core::testing::dump_rows(db_), before);
    EXPECT_EQ(query_rows(db_, "PRAGMA integrity_check"), (Rows{{"ok"}}));
    // And the file takes the next save.
    save({row("13:00")}, T3);
    EXPECT_EQ(coverage_info(DAY, FROM, TO, db_)->result_count, 1);
}
#endif

// The last argument, 7200, shows up as +02:00 in the stamps the marking writes.
frame::DateTime at(int year, int month, int day, int hour, int minute, int second = 0) {
    return frame::DateTime{frame::Date{year, month, day}, hour, minute, second, 0, 7200};
}

TEST_F(TimetableStore, DepartedMarkingAtTheMinuteBoundary) {
    const auto save_day = [&](std::string_view day, const std::vector<SailingRow>& rows) {
        save_timetable(day, FROM, TO, rows, "q", db_);
    };
    // "9:05" is unpadded and "09:06" lies a minute after the clock. "08:00" is already departed,
    // and "9.00" has no colon.
    save_day("2030-06-01", {row("9:05"), row("09:06"), row("08:00", "", "DEP", "Abgefahren"), row("9.00")});
    save_day("2030-05-31", {row("23:59")});
    save_day("2030-06-02", {row("00:00")});
    save_day("kein Datum", {row("00:00")});
    // Read as a date, but sorts as text after every plain date of 2030.
    save_day("20300531", {row("12:00")});
    const Rows changes_before = changes();

    // At 09:05:59 three rows are newly marked: 9:05 on June 1, the previous evening's 23:59, and
    // the row dated "20300531". The already departed 08:00, "9.00", the next day and "kein Datum"
    // are left alone.
    EXPECT_EQ(mark_departed_sailings(db_, at(2030, 6, 1, 9, 5, 59)), 3u);

    EXPECT_EQ(query_rows(db_, "SELECT travel_date, departure_time, status_code, status, last_changed_at, "
                              "change_summary FROM sailings ORDER BY travel_date, departure_time"),
              (Rows{{"2030-05-31", "23:59", "DEP", "Abgefahren", "2030-06-01T09:05:59+02:00",
                     "Lokal als abgefahren markiert"},
                    {"2030-06-01", "08:00", "DEP", "Abgefahren", "", ""},
                    {"2030-06-01", "09:06", "OK", "frei", "", ""},
                    {"2030-06-01", "9.00", "OK", "frei", "", ""},
                    {"2030-06-01", "9:05", "DEP", "Abgefahren", "2030-06-01T09:05:59+02:00",
                     "Lokal als abgefahren markiert"},
                    {"2030-06-02", "00:00", "OK", "frei", "", ""},
                    {"20300531", "12:00", "DEP", "Abgefahren", "2030-06-01T09:05:59+02:00",
                     "Lokal als abgefahren markiert"},
                    {"kein Datum", "00:00", "OK", "frei", "", ""}}));
    // The marking writes no change entries. Only the rows get the marking stamp and summary.
    EXPECT_EQ(changes(), changes_before);
    // A second run at the same moment marks nothing. At 09:06:00 the 09:06 row counts as departed,
    // so a departure counts once its minute has begun.
    EXPECT_EQ(mark_departed_sailings(db_, at(2030, 6, 1, 9, 5, 59)), 0u);
    EXPECT_EQ(mark_departed_sailings(db_, at(2030, 6, 1, 9, 6)), 1u);
}

TEST_F(TimetableStore, GetSailingsSortsByDepartureAndMarksFirst) {
    save({row("10:30"), row("7:05"), row("10:00"), row("ohne")}, T1);
    save_timetable("2030-05-31", FROM, TO, std::vector<SailingRow>{row("12:00")}, "q", db_);

    // Reading at 10:00 first marks departures: 7:05 and 10:00, the latter in its own minute, while
    // 10:30 and "ohne" stay OK. The sort key turns "ohne" into "00:ohne", which comes before
    // "07:05".
    const std::vector<StoredSailing> sailings = get_sailings(DAY, FROM, TO, db_, at(2030, 6, 1, 10, 0));

    std::vector<std::string> times;
    std::vector<std::string> codes;
    for (const StoredSailing& sailing : sailings) {
        times.push_back(sailing.fields.departure_time);
        codes.push_back(sailing.fields.status_code);
        EXPECT_GT(sailing.id, 0);
    }
    EXPECT_EQ(times, (std::vector<std::string>{"ohne", "7:05", "10:00", "10:30"}));
    EXPECT_EQ(codes, (std::vector<std::string>{"OK", "DEP", "DEP", "OK"}));
    // The marking covers the whole file, not only the day-route read.
    EXPECT_EQ(query_rows(db_, "SELECT status_code FROM sailings WHERE travel_date = '2030-05-31'"), (Rows{{"DEP"}}));
}

TEST_F(TimetableStore, SeveralDayRoutesReadAsEachAloneWouldBe) {
    save({row("10:30"), row("7:05")}, T1);
    save_timetable("2030-06-02", TO, FROM, std::vector<SailingRow>{row("12:00"), row("8:00")}, "q", db_);
    const frame::DateTime now = at(2030, 6, 1, 8, 0);
    // Includes a duplicate key and the uncovered day 2030-06-03. The three distinct keys all come
    // back, the uncovered one compared equal to what get_sailings gives for it.
    const std::vector<DayRouteKey> wanted{{std::string(DAY), std::string(FROM), std::string(TO)},
                                          {"2030-06-02", std::string(TO), std::string(FROM)},
                                          {std::string(DAY), std::string(FROM), std::string(TO)},
                                          {"2030-06-03", std::string(FROM), std::string(TO)}};

    const auto read = get_sailings_of_day_routes(wanted, db_, now);

    ASSERT_EQ(3u, read.size());
    for (const DayRouteKey& key : wanted) {
        SCOPED_TRACE(key.travel_date + " " + key.origin);
        EXPECT_EQ(get_sailings(key.travel_date, key.origin, key.destination, db_, now), read.at(key));
    }
    EXPECT_EQ("DEP", read.at(wanted[0])[0].fields.status_code);  // 7:05 lay before 8:00
}

TEST_F(TimetableStore, NoDayRoutesOpenNoFile) {
    // An empty request returns an empty map without creating the database file.
    EXPECT_TRUE(get_sailings_of_day_routes({}, db_).empty());
    EXPECT_FALSE(std::filesystem::exists(db_));
}

// Turns the list into a pull source. The shared position lets every copy of the callable continue
// the same walk. After the last entry each call returns std::nullopt.
DayRouteSource day_route_list(std::vector<DayRouteRows> list) {
    auto shared = std::make_shared<std::vector<DayRouteRows>>(std::move(list));
    auto next = std::make_shared<std::size_t>(0);
    return [shared, next]() -> std::optional<DayRouteRows> {
        if (*next == shared->size()) return std::nullopt;
        return (*shared)[(*next)++];
    };
}

// save_timetables takes normalized fields, not raw rows.
std::vector<SailingFields> fields(const std::vector<SailingRow>& rows) {
    std::vector<SailingFields> result;
    for (const SailingRow& r : rows) result.push_back(normalize_sailing(r));
    return result;
}

TEST_F(TimetableStore, SeveralDayRoutesInOneTransactionMatchSingleSaves) {
    save({row("09:00", "F1")}, T1);
    // One day-route changes an existing status, one is new with two rows, and one is empty.
    const std::vector<DayRouteRows> list{
        {std::string(DAY), std::string(FROM), std::string(TO), fields({row("09:00", "F1", "OVB", "ausgebucht")})},
        {"2030-06-02", std::string(FROM), std::string(TO), fields({row("10:00"), row("8:00")})},
        {"2030-06-03", std::string(TO), std::string(FROM), {}},
    };
    SaveTimetableHooks hooks;
    hooks.now = [] { return std::string(T2); };
    EXPECT_EQ(3u, save_timetables(day_route_list(list), "sammel", db_, hooks));

    // The same as three single saves would give: a change entry, coverage per day-route.
    EXPECT_EQ(changes(), (Rows{{"09:00", "F1", "changed", "OK", "OVB", "Geändert: Kfz-Buchbarkeit von „frei“ zu „ausgebucht“", T2}}));
    // The empty day-route is still recorded as covered, with count 0.
    EXPECT_EQ(query_rows(db_, "SELECT travel_date, result_count, source FROM timetable_coverage ORDER BY travel_date"),
              (Rows{{std::string(DAY), "1", "sammel"}, {"2030-06-02", "2", "sammel"}, {"2030-06-03", "0", "sammel"}}));
}

TEST_F(TimetableStore, FailingDayRouteIsUndoneAloneAndEndsTheSeries) {
    // The middle day-route holds a duplicate F1 row. The first day-route stays saved and the third
    // is never written.
    const std::vector<DayRouteRows> list{
        {"2030-06-02", std::string(FROM), std::string(TO), fields({row("10:00")})},
        {"2030-06-03", std::string(FROM), std::string(TO), fields({row("09:00", "F1"), row("09:00", "F1")})},
        {"2030-06-04", std::string(FROM), std::string(TO), fields({row("11:00")})},
    };
    EXPECT_THROW(save_timetables(day_route_list(list), "sammel", db_), DatabaseError);
    EXPECT_EQ(query_rows(db_, "SELECT travel_date FROM timetable_coverage"), (Rows{{"2030-06-02"}}));
    EXPECT_EQ(query_rows(db_, "SELECT travel_date, departure_time FROM sailings"), (Rows{{"2030-06-02", "10:00"}}));
}

// Single-digit hours are padded and longer leading zeros are cut to two digits ("007:05" gives
// "07:05"). Text without a colon gets "00:" in front. Only the part before the first colon is
// touched, and a non-digit hour is left as it is.
TEST(DepartureSortText, Forms) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"7:05", "07:05"}, {"10:00", "10:00"}, {"007:05", "07:05"}, {"ohne", "00:ohne"},
        {"", "00:"},       {"1:2:3", "01:2:3"}, {"x:05", "x:05"},
    };
    for (const auto& [time, expected] : cases) EXPECT_EQ(departure_sort_text(time), expected) << time;
}

}  // namespace
}  // namespace quellmar::core
