/*
 * Checks database_status and database_integrity and their JSON forms against files in several
 * states: new, populated, given an orphaned source row, not a database at all, with a corrupted
 * index page, held open in WAL mode by another handle, and a path that is a folder. Problems found
 * inside a readable file are returned in DatabaseIntegrity with ok false. Only a path that cannot
 * be opened raises DatabaseError. Setup writes go through short-lived connect_db connections, or
 * through raw sqlite3 and fstream calls where the damage needs them.
 */
#include "core/database/integrity.hpp"

#include "core/database/connection.hpp"
#include "core/database/database_error.hpp"
#include "core/database/database_test_support.hpp"
#include "core/database/initialize.hpp"
#include "support/sandbox.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quellmar::core {
namespace {

namespace fs = std::filesystem;

// folder_ precedes file_ so the folder exists before file_ is built from its path.
class IntegrityTest : public ::testing::Test {
protected:
    quellmar::testing::TempFolder folder_;
    fs::path file_ = folder_.path() / "data" / "reservierer.sqlite3";
};

// No file exists and initialize_database is never called, yet every count comes back 0,
// last_import is empty and the journal mode is "delete".
TEST_F(IntegrityTest, StatusOfANewFileHasZeroCounts) {
    const DatabaseStatus status = database_status(file_);
    EXPECT_EQ(status.database, file_.string());
    EXPECT_EQ(status.journal_mode, "delete");
    EXPECT_EQ(status.sailings, 0);
    EXPECT_EQ(status.coverage, 0);
    EXPECT_EQ(status.active_booked_journeys, 0);
    EXPECT_EQ(status.active_availability_watches, 0);
    EXPECT_EQ(status.last_import, "");
}

// Three sailings and one coverage row are counted in full. Journeys count only where active is 1
// (2 of 3). The single watch is inactive, so its count is 0.
TEST_F(IntegrityTest, StatusCountsRowsActiveOnesAndTheLatestImport) {
    initialize_database(file_);
    {
        ClosingConnection connection = connect_db(file_);
        connection.execute("INSERT INTO sailings (travel_date, origin, destination, departure_time, fetched_at, source) "
                           "VALUES ('2025-06-01', 'DEDAG', 'DEWYK', '09:30', '', ''), "
                           "('2025-06-01', 'DEDAG', 'DEWYK', '11:30', '', ''), "
                           "('2025-06-02', 'DEWYK', 'DEDAG', '08:00', '', '')");
        connection.execute("INSERT INTO timetable_coverage VALUES ('2025-06-01', 'DEDAG', 'DEWYK', '', 2, '')");
        connection.execute("INSERT INTO booking_journeys (journey_key, departure_date, active, imported_at) "
                           "VALUES ('a', '2025-06-01', 1, ''), ('b', '2025-06-01', 0, ''), ('c', '2025-06-02', 1, '')");
        connection.execute("INSERT INTO availability_watches (installation_id, travel_date, origin, destination, "
                           "departure_time, active, created_at, updated_at) "
                           "VALUES ('i', '2025-06-01', 'DEDAG', 'DEWYK', '09:30', 0, '', '')");
        // The finished_at values are inserted out of order. The expected last_import is the latest
        // of them, 2025-05-03T09:00, not the last row inserted.
        connection.execute("INSERT INTO import_runs (source_type, source_ref, started_at, finished_at, records_seen, "
                           "journeys_saved) VALUES ('o', 'r', '', '2025-05-02T10:00:00+02:00', 1, 1), "
                           "('o', 'r', '', '2025-05-03T09:00:00+02:00', 1, 1), "
                           "('o', 'r', '', '2025-05-01T23:00:00+02:00', 1, 1)");
    }
    const DatabaseStatus status = database_status(file_);
    EXPECT_EQ(status.sailings, 3);
    EXPECT_EQ(status.coverage, 1);
    EXPECT_EQ(status.active_booked_journeys, 2);
    EXPECT_EQ(status.active_availability_watches, 0);
    EXPECT_EQ(status.last_import, "2025-05-03T09:00:00+02:00");
    // Fixes the key order of the JSON. The path is passed through nlohmann::json so any characters
    // that need escaping match on every platform.
    EXPECT_EQ(to_json(status).dump(),
              "{\"database\":" + nlohmann::json(file_.string()).dump() +
                  ",\"journal_mode\":\"delete\",\"sailings\":3,\"coverage\":1,\"active_booked_journeys\":2,"
                  "\"active_availability_watches\":0,\"last_import\":\"2025-05-03T09:00:00+02:00\"}");
}

// Runs on a file that has never been initialized.
TEST_F(IntegrityTest, HealthyFileIsOk) {
    const DatabaseIntegrity result = database_integrity(file_);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.integrity, std::vector<std::string>{"ok"});
    EXPECT_TRUE(result.foreign_key_errors.empty());
    EXPECT_EQ(result.journal_mode, "delete");
    EXPECT_EQ(to_json(result).dump(), R"({"ok":true,"integrity":["ok"],"foreign_key_errors":[],"journal_mode":"delete"})");
}

// Foreign keys are turned off for this one connection so a source pointing at the nonexistent
// journey 99 can be stored.
TEST_F(IntegrityTest, SourceOfAMissingJourneyIsAForeignKeyError) {
    initialize_database(file_);
    {
        ClosingConnection connection = connect_db(file_);
        connection.execute("PRAGMA foreign_keys=OFF");
        connection.execute("INSERT INTO booking_sources (id, journey_id, source_type, imported_at) "
                           "VALUES (5, 99, 'online-readonly', '')");
    }
    const DatabaseIntegrity result = database_integrity(file_);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.integrity, std::vector<std::string>{"ok"});
    ASSERT_EQ(result.foreign_key_errors.size(), 1U);
    // Each error row follows SQLite's foreign_key_check layout: child table, rowid 5, parent
    // table, and the index 0 of the violated constraint.
    EXPECT_EQ(to_json(result)["foreign_key_errors"].dump(), R"([["booking_sources",5,"booking_journeys",0]])");
}

// 4096 bytes of 'x' fill the place where a database header should be.
TEST_F(IntegrityTest, FileThatIsNoDatabaseIsReportedNotThrown) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_, std::ios::binary) << std::string(4096, 'x');
    const DatabaseIntegrity result = database_integrity(file_);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.integrity, std::vector<std::string>{"file is not a database"});
    EXPECT_TRUE(result.foreign_key_errors.empty());
    // The mode could not be read from a non-database file, so it stays empty.
    EXPECT_EQ(result.journal_mode, "");
}

// Fills sailings with 400 rows so ix_sailings_day_route covers more than a single page. The dates
// only need to be distinct text.
TEST_F(IntegrityTest, DamagedPageGivesSqlitesLines) {
    initialize_database(file_);
    std::int64_t page_size = 0;
    std::int64_t root_page = 0;
    {
        ClosingConnection connection = connect_db(file_);
        Statement insert = connection.prepare(
            "INSERT INTO sailings (travel_date, origin, destination, departure_time, fetched_at, source) "
            "VALUES (?, 'DEDAG', 'DEWYK', ?, '', 'Prüfung')");
        for (int day = 0; day < 400; ++day) {
            // The prepared insert is reset before each new bind so it can run again.
            insert.reset();
            insert.bind_all("2025-06-" + std::to_string(100 + day), std::to_string(day)).run();
        }
    }
    {
        ClosingConnection connection = connect_db(file_);
        page_size = connection.query_integer("PRAGMA page_size");
        root_page = connection.query_integer("SELECT rootpage FROM sqlite_master WHERE name = 'ix_sailings_day_route'");
    }
    {
        std::fstream file(file_, std::ios::in | std::ios::out | std::ios::binary);
        // SQLite pages are numbered from 1, so page n starts at (n - 1) * page_size. With a page
        // size of 4096 and root page 5 the write starts at 16392. It keeps the page's first 8
        // bytes and overwrites the rest.
        file.seekp((root_page - 1) * page_size + 8);
        const std::string garbage(static_cast<std::size_t>(page_size - 8), '\x5A');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    const DatabaseIntegrity result = database_integrity(file_);
    EXPECT_FALSE(result.ok);
    ASSERT_FALSE(result.integrity.empty());
    EXPECT_NE(result.integrity, std::vector<std::string>{"ok"});
    // Whatever SQLite reports, each entry must be a non-empty line.
    for (const std::string& line : result.integrity) EXPECT_FALSE(line.empty());
    EXPECT_EQ(result.journal_mode, "delete");
}

// A second raw handle switches the file to WAL and reads from it. While that handle stays open,
// database_integrity sees the file in wal mode.
TEST_F(IntegrityTest, FileHeldInWalModeIsReportedWithItsMode) {
    initialize_database(file_);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(reinterpret_cast<const char*>(file_.u8string().c_str()), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA journal_mode=WAL; SELECT count(*) FROM sailings;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    const DatabaseIntegrity result = database_integrity(file_);
    // The holder is closed only after the check, so the mode is still wal while it runs.
    sqlite3_close(holder);
    EXPECT_FALSE(result.ok);
    // A journal-mode message comes before SQLite's own "ok". That alone makes ok false even though
    // the data is intact.
    EXPECT_EQ(result.integrity, (std::vector<std::string>{"SQLite-Journalmodus ist unerwartet: wal", "ok"}));
    EXPECT_EQ(result.journal_mode, "wal");
}

// A folder at the file's path cannot be opened at all. Unlike the damage cases above, this throws.
TEST_F(IntegrityTest, FileThatCannotBeOpenedFails) {
    fs::create_directories(file_);  // a folder where the file should be
    EXPECT_THROW(database_integrity(file_), DatabaseError);
}

}  // namespace
}  // namespace quellmar::core
