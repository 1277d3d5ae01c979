/*
 * Exercises initialize_database and its helpers against real SQLite files in a temporary folder. A
 * missing file must get its folder, every table and index, and schema version 7. A current file
 * must not be written to at all. A file with missing objects, an older or absent version, or
 * damaged port names must be brought back on the next call. Steps use short-lived connections from
 * connect_db, so each write is finished and closed before initialize_database or query_rows reads
 * the file. The port-name repair is also called directly on a caller's connection, and its changes
 * are lost when that caller drops the open transaction.
 */
#include "core/database/initialize.hpp"

#include "core/database/database_error.hpp"
#include "core/database/database_test_support.hpp"
#include "core/database/journey_key.hpp"
#include "core/database/schema_meta.hpp"
#include "support/sandbox.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quellmar::core {
namespace {

namespace fs = std::filesystem;
using testing::query_rows;
using testing::Rows;

// Spliced into port names by literal concatenation to build the damaged spellings that the repair
// tests expect to be recognised and corrected.
#define FFFD "\xEF\xBF\xBD"

// Shared fixture: folder_ is declared before file_ so the folder exists by the time file_'s
// initializer calls folder_.path(). The "data" subfolder is not created here.
class InitializeTest : public ::testing::Test {
protected:
    // Runs one statement with bound arguments on a connection that lives only for this call, so
    // nothing stays open between test steps.
    template <typename... Args>
    void execute(const std::string& sql, const Args&... args) {
        ClosingConnection connection = connect_db(file_);
        connection.execute(sql, args...);
    }

    quellmar::testing::TempFolder folder_;
    fs::path file_ = folder_.path() / "data" / "test.sqlite3";
};

// The file and its "data" folder do not exist beforehand.
TEST_F(InitializeTest, MissingFileGetsFolderFileAndSchema) {
    initialize_database(file_);
    // Excludes sqlite_ objects such as the automatic indexes behind UNIQUE and PRIMARY KEY
    // constraints. That leaves only the 11 tables and 7 named indexes the schema creates.
    EXPECT_EQ(query_rows(file_, "SELECT type, count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
                                "GROUP BY type ORDER BY type"),
              (Rows{{"index", "7"}, {"table", "11"}}));
    EXPECT_EQ(schema_value("schema_version", file_), "7");
}

// A row is written first so the file has real content; the two later calls must then find nothing
// to change.
TEST_F(InitializeTest, CurrentFileIsLeftByteForByteAlone) {
    initialize_database(file_);
    // "Wyk / Föhr" is already the corrected spelling, so the port-name repair has nothing to
    // rewrite in this row.
    execute("INSERT INTO booking_journeys (journey_key, departure_date, origin_name, destination_name, imported_at) "
            "VALUES (?, ?, ?, ?, ?)",
            "k", "2025-06-01", "Wyk / Föhr", "Dagebüll", "2025-05-01T10:00:00+02:00");
    const std::string before = quellmar::testing::read_file(file_);
    initialize_database(file_);
    initialize_database(file_);
    EXPECT_EQ(quellmar::testing::read_file(file_), before);
    // With the delete journal mode a leftover -journal file would mean a write was begun. None may
    // remain after the repeated calls.
    EXPECT_FALSE(fs::exists(file_.string() + "-journal"));
}

// Each case starts from a complete file, damages one thing, then expects a second
// initialize_database call to restore it.
TEST_F(InitializeTest, AnythingOutOfDateIsBroughtBack) {
    struct Case {
        const char* what;
        const char* damage;
        const char* check;
        Rows expected;
    };
    // "version missing" deletes every schema_meta row, not just the version key. "damaged harbor
    // name" inserts an origin that the repair must rewrite to "Wyk / Föhr".
    const Case cases[] = {
        {"dropped index", "DROP INDEX ix_task_runs_name_started",
         "SELECT name FROM sqlite_master WHERE name = 'ix_task_runs_name_started'", {{"ix_task_runs_name_started"}}},
        {"dropped table", "DROP TABLE scan_job_items",
         "SELECT name FROM sqlite_master WHERE name = 'scan_job_items'", {{"scan_job_items"}}},
        {"older version", "UPDATE schema_meta SET value = '6' WHERE key = 'schema_version'",
         "SELECT value FROM schema_meta WHERE key = 'schema_version'", {{"7"}}},
        {"version missing", "DELETE FROM schema_meta",
         "SELECT value FROM schema_meta WHERE key = 'schema_version'", {{"7"}}},
        {"damaged harbor name",
         "INSERT INTO booking_journeys (journey_key, departure_date, origin_name, destination_name, imported_at) "
         "VALUES ('k', '2025-06-01', 'Wyk(Föhr)', 'Dagebüll', '')",
         "SELECT origin_name FROM booking_journeys", {{"Wyk / Föhr"}}},
    };
    for (const Case& c : cases) {
        // Each case gets its own file named after it, so damage from one case cannot hide or cause
        // a result in another.
        const fs::path file = folder_.path() / (std::string(c.what) + ".sqlite3");
        initialize_database(file);
        {
            ClosingConnection connection = connect_db(file);
            connection.execute(c.damage);
        }
        initialize_database(file);
        EXPECT_EQ(query_rows(file, c.check), c.expected) << c.what;
    }
}

// The table is built in an older shape that lacks last_changed_at and change_summary, and holds
// one row before initialization.
TEST_F(InitializeTest, OldSailingsTableGetsTheNewColumns) {
    {
        ClosingConnection connection = connect_db(file_);
        connection.execute(
            "CREATE TABLE sailings (id INTEGER PRIMARY KEY, travel_date TEXT NOT NULL, origin TEXT NOT NULL, "
            "destination TEXT NOT NULL, departure_time TEXT NOT NULL, status_code TEXT NOT NULL DEFAULT '', "
            "fetched_at TEXT NOT NULL, source TEXT NOT NULL)");
        connection.execute("INSERT INTO sailings VALUES (7, '2025-06-01', 'DEDAG', 'DEWYK', '09:30', 'OK', 'f', 's')");
    }
    initialize_database(file_);
    // "notnull" is quoted because it is an SQL keyword. dflt_value holds the default as SQL text,
    // so an empty string default reads back as ''.
    EXPECT_EQ(query_rows(file_, "SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info('sailings') "
                                "WHERE name IN ('last_changed_at', 'change_summary') ORDER BY cid"),
              (Rows{{"last_changed_at", "TEXT", "1", "''"}, {"change_summary", "TEXT", "1", "''"}}));
    // The existing row, id 7, takes the '' default in both added columns instead of being rejected
    // by their NOT NULL rule.
    EXPECT_EQ(query_rows(file_, "SELECT id, last_changed_at, change_summary FROM sailings"), (Rows{{"7", "", ""}}));
}

// A sailing_changes table without an origin column already exists. The script leaves it as is,
// then fails when it builds the index that needs origin.
TEST_F(InitializeTest, ScriptFailureKeepsTheSchemaMadeBeforeIt) {
    execute("CREATE TABLE sailing_changes (id INTEGER PRIMARY KEY, travel_date TEXT)");
    try {
        initialize_database(file_);
        FAIL() << "the index on a column that does not exist was created";
    } catch (const DatabaseError& error) {
        // The message is SQLite's own text, carried through DatabaseError unchanged.
        EXPECT_STREQ(error.what(), "no such column: origin");
    }
    // Everything the script created before the failing statement stays: schema_meta,
    // timetable_coverage, sailings and its two indexes. Nothing after it is present.
    // sailing_changes comes first because it already existed.
    EXPECT_EQ(query_rows(file_, "SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid"),
              (Rows{{"sailing_changes"}, {"schema_meta"}, {"timetable_coverage"}, {"sailings"},
                    {"ix_sailings_day_route"}, {"ix_sailings_pending"}}));
}

// SQLite enforces foreign keys per connection. Each delete below runs on its own fresh connection,
// so the cascade shows connect_db switches them on every time.
TEST_F(InitializeTest, ForeignKeysCascadeInEveryConnection) {
    initialize_database(file_);
    {
        ClosingConnection connection = connect_db(file_);
        connection.execute("INSERT INTO booking_journeys (id, journey_key, departure_date, imported_at) "
                           "VALUES (1, 'k1', '2025-06-01', ''), (2, 'k2', '2025-06-02', '')");
        connection.execute("INSERT INTO booking_sources (journey_id, source_type, imported_at) "
                           "VALUES (1, 'a', ''), (1, 'b', ''), (2, 'a', '')");
        connection.execute("INSERT INTO scan_jobs (id, scan_kind, start_date, requested_end_date, status, "
                           "total_requests, started_at, updated_at) VALUES ('job', 'full', '', '', 'pending', 2, '', '')");
        connection.execute("INSERT INTO scan_job_items (job_id, sequence_no, travel_date, origin, destination, "
                           "updated_at) VALUES ('job', 1, '', '', '', ''), ('job', 2, '', '', '', '')");
    }
    // Journey 1 owns sources 'a' and 'b', and both must go with it. Journey 2's source stays.
    execute("DELETE FROM booking_journeys WHERE id = 1");
    // Both items of job 'job' must be removed by the cascade from scan_jobs.
    execute("DELETE FROM scan_jobs");
    EXPECT_EQ(query_rows(file_, "SELECT journey_id, source_type FROM booking_sources"), (Rows{{"2", "a"}}));
    EXPECT_TRUE(query_rows(file_, "SELECT * FROM scan_job_items").empty());
}

// The table and column names contain a double quote, so they only work when quoted with the quote
// doubled.
TEST_F(InitializeTest, EnsureColumnQuotesNamesAndAddsOnce) {
    ClosingConnection connection = connect_db(file_);
    connection.execute("CREATE TABLE \"odd\"\"table\" (x TEXT)");
    connection.execute("INSERT INTO \"odd\"\"table\" VALUES ('a')");
    ensure_column(connection, "odd\"table", "new\"column", "INTEGER NOT NULL DEFAULT 5");
    // The second call must see the column already there and add nothing.
    ensure_column(connection, "odd\"table", "new\"column", "INTEGER NOT NULL DEFAULT 5");
    EXPECT_EQ(connection.column_names("odd\"table"), (std::vector<std::string>{"x", "new\"column"}));
    // The row that existed before the column was added picks up the default 5.
    EXPECT_EQ(query_rows(connection, "SELECT * FROM \"odd\"\"table\""), (Rows{{"a", "5"}}));
}

// Builds one file holding every kind of port-name damage the repair handles, plus a healthy
// journey. The test then checks the outcome of a second initialize_database call.
class PortNameRepairTest : public InitializeTest {
protected:
    // initialize_database runs first so the tables exist. The damaged rows are inserted
    // afterwards, so only the test's own call gets to repair them.
    void SetUp() override {
        initialize_database(file_);
        ClosingConnection connection = connect_db(file_);
        const std::string date = "2025-06-01";
        // Inserts a journey on the departure date shared by all rows. The lambda captures
        // connection and date by reference, so it must not outlive SetUp.
        auto journey = [&](int id, const std::string& key, const char* booking, const char* time, const char* origin,
                           const char* destination, int active, int is_return) {
            connection.execute(
                "INSERT INTO booking_journeys (id, journey_key, booking_number, departure_date, departure_time, "
                "origin_name, destination_name, active, is_return, imported_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                id, key, booking, date, time, origin, destination, active, is_return, "2025-05-01T10:00:00+02:00");
        };
        auto source = [&](int id, int journey, const char* type, const char* ref, const char* label, const char* at) {
            connection.execute("INSERT INTO booking_sources (id, journey_id, source_type, source_ref, source_label, "
                               "imported_at) VALUES (?, ?, ?, ?, ?, ?)",
                               id, journey, type, ref, label, at);
        };
        // Renamed in place: nobody has its corrected key.
        journey(1, "old-1", "B1", "09:30", "Wyk(Föhr)", "  Dagebüll ", 1, 0);
        // Pair A: 3 is 2 in a damaged spelling (and other letter case): merged into 2.
        journey(2, journey_key("B2", date, "11:00", "Dagebüll", "Wittdün / Amrum"), "B2", "11:00", "Dagebüll",
                "Wittdün / Amrum", 0, 0);
        // Booking "b2" and destination "Amrum" differ from journey 2. After correction,
        // journey_key's case folding makes both rows produce the same key, which leads to a merge.
        journey(3, "old-3", "b2", "11:00", "Dageb" FFFD "ll", "Amrum", 1, 1);
        // Sources 10 and 11 share type and ref, so only one of them can remain on journey 2 after
        // the merge. Source 12 has no counterpart and simply moves.
        source(10, 2, "online-readonly", "meineFähre", "alt", "2025-05-01T10:00:00+02:00");
        source(11, 3, "online-readonly", "meineFähre", "neu", "2025-05-20T08:00:00+02:00");
        source(12, 3, "pdf", "Beleg.pdf", "PDF", "2025-05-21T08:00:00+02:00");
        // Pair B: the surviving journey keeps its own, larger flags.
        journey(4, journey_key("B4", date, "13:00", "Schlüttsiel", "Hooge"), "B4", "13:00", "Schlüttsiel", "Hooge", 1, 1);
        // Journey 5 has the smaller flags 0/0, so journey 4's 1/1 must survive the merge
        // unchanged.
        journey(5, "old-5", "B4", "13:00", "Schl" FFFD "ttsiel", "Hooge", 0, 0);
        // Normal names: untouched, whatever its key.
        journey(6, "keep-me", "B6", "15:00", "Hooge", "Langeneß", 1, 0);
    }
};

// Journey 1 is renamed: its origin is corrected, its padded destination trimmed, and its key
// recomputed. Journeys 3 and 5 vanish into 2 and 4. Journey 2 ends with active 1 and is_return 1,
// the larger value of each flag across the pair. Journey 6 keeps "keep-me".
TEST_F(PortNameRepairTest, RenamesInPlaceOrMergesIntoTheCorrectedJourney) {
    initialize_database(file_);
    const std::string date = "2025-06-01";
    EXPECT_EQ(query_rows(file_, "SELECT id, journey_key, origin_name, destination_name, active, is_return "
                                "FROM booking_journeys ORDER BY id"),
              (Rows{
                  {"1", journey_key("B1", date, "09:30", "Wyk / Föhr", "Dagebüll"), "Wyk / Föhr", "Dagebüll", "1", "0"},
                  {"2", journey_key("B2", date, "11:00", "Dagebüll", "Wittdün / Amrum"), "Dagebüll", "Wittdün / Amrum",
                   "1", "1"},
                  {"4", journey_key("B4", date, "13:00", "Schlüttsiel", "Hooge"), "Schlüttsiel", "Hooge", "1", "1"},
                  {"6", "keep-me", "Hooge", "Langeneß", "1", "0"},
              }));
    // The same source only takes the merged journey's label and time; others move over.
    EXPECT_EQ(query_rows(file_, "SELECT journey_id, source_type, source_ref, source_label, imported_at "
                                "FROM booking_sources ORDER BY journey_id, source_type"),
              (Rows{
                  {"2", "online-readonly", "meineFähre", "neu", "2025-05-20T08:00:00+02:00"},
                  {"2", "pdf", "Beleg.pdf", "PDF", "2025-05-21T08:00:00+02:00"},
              }));
}

// The repair runs on the test's own connection and leaves its transaction open. Throwing before
// any commit destroys the connection during unwinding, and SQLite discards the uncommitted work.
TEST_F(PortNameRepairTest, RunsInOneImmediateTransactionOfTheCallersScope) {
    try {
        ClosingConnection connection = connect_db(file_);
        repair_booking_port_names(connection);
        EXPECT_TRUE(connection.in_transaction());
        throw std::logic_error("Abbruch");
    } catch (const std::logic_error&) {
    }
    // All six journeys and the original damaged origin are still there, so nothing was written
    // outside the caller's transaction.
    EXPECT_EQ(query_rows(file_, "SELECT count(*) FROM booking_journeys"), (Rows{{"6"}}));
    EXPECT_EQ(query_rows(file_, "SELECT origin_name FROM booking_journeys WHERE id = 1"), (Rows{{"Wyk(Föhr)"}}));
}

}  // namespace
}  // namespace quellmar::core
