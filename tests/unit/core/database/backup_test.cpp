/*
 * Tests the backup helpers: cleaning labels, timestamped file names, copying a database into a
 * backups folder, and restoring one file over another. The fixture initialises a database inside a
 * sandboxed data root and inserts one task_runs row, vorher, so each copy can be traced back to
 * its source by that row. A restore is expected to first save the current target into the backups
 * folder, labelled with the target's file stem plus -vor-wiederherstellung. It then replaces the
 * target and brings the copy up to the current schema.
 */
#include "core/database/backup.hpp"

#include "core/database/database_error.hpp"
#include "core/database/database_test_support.hpp"
#include "core/database/initialize.hpp"
#include "core/database/schema_meta.hpp"
#include "frame/errors.hpp"
#include "frame/scoped_time_zone.hpp"
#include "support/sandbox.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

namespace quellmar::core {
namespace {

namespace fs = std::filesystem;
using testing::query_rows;
using testing::Rows;

// Three raw bytes, spliced into a literal by string concatenation, plant an already damaged name
// in the old file.
#define FFFD "\xEF\xBF\xBD"

TEST(CleanBackupLabel, ReplacesRunsOfOtherCharactersAndTrims) {
    // Expected values from Python: re.sub(r"[^A-Za-z0-9_-]+", "-", label).strip("-") or "database".
    struct Case {
        const char* label;
        const char* cleaned;
    };
    const Case cases[] = {
        {"!!!", "database"},
        {"", "database"},
        {"Sicherung vor Änderung", "Sicherung-vor-nderung"},
        {"Grüße aus Föhr", "Gr-e-aus-F-hr"},
        {"--a--", "a"},
        {"a--b", "a--b"},
        {"a b  c", "a-b-c"},
        {"___", "___"},
        {"x\U0001F6A2y", "x-y"},
        {"reservierer-vor-wiederherstellung", "reservierer-vor-wiederherstellung"},
    };
    // Each run of excluded characters, however many bytes long, becomes one -. Grüße gives Gr-e
    // because ü and ß form a single run.
    for (const Case& c : cases) EXPECT_EQ(clean_backup_label(c.label), c.cleaned) << c.label;
}

TEST(BackupFileName, UsesTheLocalTime) {
    // 2025-06-01T12:03:07Z
    const auto when = std::chrono::system_clock::from_time_t(1748779387);
    {
        // The name uses local time, so one instant yields 120307 under UTC. Under the CET rule
        // below it yields 140307, because that rule's two-hour summer offset applies at this
        // instant.
        test_support::ScopedTimeZone zone("UTC0");
        EXPECT_EQ(backup_file_name("Tägliche Sicherung", when), "T-gliche-Sicherung-20250601-120307.sqlite3");
    }
    test_support::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // !!! cleans to nothing, so the fallback label database is used.
    EXPECT_EQ(backup_file_name("!!!", when), "database-20250601-140307.sqlite3");
}

class BackupTest : public ::testing::Test {
protected:
    // initialize_database builds the current schema; the row inserted here marks this file's
    // content in every copy.
    void SetUp() override {
        initialize_database(file_);
        ClosingConnection connection = connect_db(file_);
        connection.execute("INSERT INTO task_runs (task_name, started_at) VALUES (?, ?)", "vorher", "t1");
    }

    quellmar::testing::DataRootSandbox sandbox_;
    // Declared after sandbox_, so the sandbox is constructed before this path is built from it;
    // declaring the paths first would read an unconstructed member.
    fs::path file_ = sandbox_.path() / "data" / "reservierer.sqlite3";
    // The folder backup_database uses when it is given none.
    fs::path backups_ = sandbox_.path() / "data" / "backups";
};

TEST_F(BackupTest, CopiesTheDatabaseIntoTheDefaultFolder) {
    // The trailing ! is trimmed and the spaces become -, so the regex expects Vor-dem-Update
    // followed by the date and time digits.
    const fs::path backup = backup_database(file_, "Vor dem Update!");
    EXPECT_EQ(backup.parent_path(), backups_);
    EXPECT_TRUE(std::regex_match(backup.filename().string(), std::regex(R"(Vor-dem-Update-\d{8}-\d{6}\.sqlite3)")))
        << backup;
    EXPECT_EQ(query_rows(backup, "SELECT task_name FROM task_runs"), (Rows{{"vorher"}}));
    // The copy carries the schema version of the initialised file, and no -journal file is left
    // beside it.
    EXPECT_EQ(query_rows(backup, "SELECT value FROM schema_meta WHERE key = 'schema_version'"), (Rows{{"7"}}));
    EXPECT_FALSE(fs::exists(backup.string() + "-journal"));
}

TEST_F(BackupTest, MissingFileIsCreatedAndSavedEmptyIntoAGivenFolder) {
    const fs::path missing = sandbox_.path() / "data" / "neu.sqlite3";
    const fs::path folder = sandbox_.path() / "anderswo" / "tief";
    // The missing source is created before it is copied, and the nested folder is created as well.
    const fs::path backup = backup_database(missing, "neu", folder);
    EXPECT_EQ(backup.parent_path(), folder);
    EXPECT_TRUE(fs::is_regular_file(missing));
    // A table count of 11 shows that the copy holds the initialised schema and not an empty file.
    EXPECT_EQ(query_rows(backup, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), (Rows{{"11"}}));
    // Because a folder was given, the default backups folder is never created.
    EXPECT_FALSE(fs::exists(backups_));
}

TEST_F(BackupTest, SameLabelInTheSameSecondReplacesTheFile) {
    const auto when = std::chrono::system_clock::from_time_t(1748779387);
    const fs::path first = backup_database(file_, "gleich", std::nullopt, when);
    {
        ClosingConnection connection = connect_db(file_);
        connection.execute("INSERT INTO task_runs (task_name, started_at) VALUES (?, ?)", "zweite", "t2");
    }
    // 600 ms later still falls in the same second, so the name repeats. The second copy overwrites
    // the first and holds both rows.
    const fs::path second = backup_database(file_, "gleich", std::nullopt, when + std::chrono::milliseconds(600));
    EXPECT_EQ(second, first);
    EXPECT_EQ(std::distance(fs::directory_iterator(backups_), fs::directory_iterator()), 1);
    EXPECT_EQ(query_rows(second, "SELECT task_name FROM task_runs ORDER BY id"), (Rows{{"vorher"}, {"zweite"}}));
}

TEST_F(BackupTest, RestoreSavesTheTargetFirstAndBringsTheCopyUpToDate) {
    // An older file: no new sailings columns, version 6, a damaged harbor name.
    const fs::path source = sandbox_.path() / "alt.sqlite3";
    {
        ClosingConnection connection = connect_db(source);
        connection.execute("CREATE TABLE sailings (id INTEGER PRIMARY KEY, travel_date TEXT NOT NULL, "
                           "origin TEXT NOT NULL, destination TEXT NOT NULL, departure_time TEXT NOT NULL, "
                           "status_code TEXT NOT NULL DEFAULT '', fetched_at TEXT NOT NULL, source TEXT NOT NULL)");
        connection.execute(
            "INSERT INTO sailings VALUES (3, '2025-06-01', 'DEDAG', 'DEWYK', '09:30', 'OK', 'f', 's')");
        connection.execute("CREATE TABLE booking_journeys (id INTEGER PRIMARY KEY, journey_key TEXT NOT NULL UNIQUE, "
                           "booking_number TEXT NOT NULL DEFAULT '', departure_date TEXT NOT NULL, "
                           "departure_time TEXT NOT NULL DEFAULT '', origin_name TEXT NOT NULL DEFAULT '', "
                           "destination_name TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT '', "
                           "is_return INTEGER NOT NULL DEFAULT 0, active INTEGER NOT NULL DEFAULT 1, "
                           "imported_at TEXT NOT NULL)");
        // The spliced bytes stand where the restored file is expected to read Dagebüll.
        connection.execute("INSERT INTO booking_journeys (journey_key, departure_date, origin_name, imported_at) "
                           "VALUES ('k', '2025-06-01', 'Dageb" FFFD "ll', '')");
        connection.execute("CREATE TABLE schema_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        connection.execute("INSERT INTO schema_meta VALUES ('schema_version', '6')");
    }
    // The restore first copies the current target aside, then puts the source in its place and
    // upgrades it.
    const fs::path safety = restore_database(source, file_);

    EXPECT_EQ(safety.parent_path(), backups_);
    EXPECT_TRUE(std::regex_match(safety.filename().string(),
                                 std::regex(R"(reservierer-vor-wiederherstellung-\d{8}-\d{6}\.sqlite3)")))
        << safety;
    // The safety copy holds the target as it was, with its vorher row.
    EXPECT_EQ(query_rows(safety, "SELECT task_name FROM task_runs"), (Rows{{"vorher"}}));

    // The restored file gains the task_runs table, which stays empty because the source had none.
    // sailings gains change_summary, which reads as empty for the existing row.
    EXPECT_EQ(query_rows(file_, "SELECT name FROM sqlite_master WHERE name = 'task_runs'"), (Rows{{"task_runs"}}));
    EXPECT_TRUE(query_rows(file_, "SELECT * FROM task_runs").empty());
    EXPECT_EQ(query_rows(file_, "SELECT id, change_summary FROM sailings"), (Rows{{"3", ""}}));
    // The restore also repairs the damaged name and raises the schema version from 6 to 7.
    EXPECT_EQ(query_rows(file_, "SELECT origin_name FROM booking_journeys"), (Rows{{"Dagebüll"}}));
    EXPECT_EQ(query_rows(file_, "SELECT value FROM schema_meta WHERE key = 'schema_version'"), (Rows{{"7"}}));
}

TEST_F(BackupTest, RestoreFromAMissingSourceTouchesNothing) {
    const fs::path missing = sandbox_.path() / "gibt-es-nicht.sqlite3";
    try {
        restore_database(missing, file_);
        FAIL() << "a missing source was accepted";
    } catch (const NotFoundError& error) {
        // The error message is exactly the missing path. No safety copy is made and the source is
        // not created.
        EXPECT_EQ(error.what(), missing.string());
    }
    EXPECT_FALSE(fs::exists(backups_));
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(BackupTest, RestoreFromAFileThatIsNoDatabaseKeepsTheTarget) {
    // 4096 bytes of x cannot be opened as SQLite, so the restore throws DatabaseError.
    const fs::path source = sandbox_.folder().write("kaputt.sqlite3", std::string(4096, 'x'));
    EXPECT_THROW(restore_database(source, file_), DatabaseError);
    // The one file in backups shows the safety copy is made before the source is checked, and the
    // target still has its row.
    EXPECT_EQ(std::distance(fs::directory_iterator(backups_), fs::directory_iterator()), 1);
    EXPECT_EQ(query_rows(file_, "SELECT task_name FROM task_runs"), (Rows{{"vorher"}}));
}

TEST_F(BackupTest, MissingTargetIsSavedEmptyThenReplaced) {
    const fs::path target = sandbox_.path() / "data" / "fahrplaene.sqlite3";
    // A missing target is created empty and saved, so the safety copy has an empty task_runs. The
    // target is then replaced by the content of file_.
    const fs::path safety = restore_database(file_, target);
    EXPECT_TRUE(std::regex_match(safety.filename().string(),
                                 std::regex(R"(fahrplaene-vor-wiederherstellung-\d{8}-\d{6}\.sqlite3)")));
    EXPECT_TRUE(query_rows(safety, "SELECT * FROM task_runs").empty());
    EXPECT_EQ(query_rows(target, "SELECT task_name FROM task_runs"), (Rows{{"vorher"}}));
}

}  // namespace
}  // namespace quellmar::core
