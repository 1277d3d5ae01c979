/*
 * Tests the split of one combined legacy SQLite file into a timetable file and a reservation file,
 * and the row copier that the split relies on. build_legacy_file writes a version-6 combined file
 * and can apply one damaging statement to it. Each SplitMigrationTest case runs
 * initialize_project_databases or migrate_split_databases against a sandboxed data folder. It then
 * inspects the three files through query_rows, dump_rows and schema_value, and compares results
 * through their JSON form, whose keys differ between a fresh start, a performed split and a
 * repeated start. CopyRowsTest checks copy_rows alone on tables whose columns differ in order and
 * set.
 */
#include "core/database/split_migration.hpp"

#include "core/database/database_error.hpp"
#include "core/database/database_test_support.hpp"
#include "core/database/initialize.hpp"
#include "core/database/schema_meta.hpp"
#include "support/sandbox.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace quellmar::core {
namespace {

namespace fs = std::filesystem;
using testing::dump_rows;
using testing::query_rows;
using testing::Rows;

// Raw bytes spliced between two raw-string pieces below to damage journey 5's origin name; the
// split must still carry that journey's day and direction over.
#define FFFD "\xEF\xBF\xBD"

// The combined file of an older installation: sailings without the two
// newer columns but with one since given up, no scan tables, version 6.
void build_legacy_file(const fs::path& file, const std::string& damage = "") {
    ClosingConnection connection = connect_db(file);
    // Journey 5 has an online source (1) and a pdf source (2), journey 9 has only a pdf source,
    // and source 4 points at no journey; only import run 1 is online. Coverage, sailings and
    // changes span two days and both directions, so only the 2025-06-01 DEDAG to DEWYK rows belong
    // with journey 5.
    connection.execute_script(R"sql(
        CREATE TABLE schema_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
        CREATE TABLE timetable_coverage (travel_date TEXT NOT NULL, origin TEXT NOT NULL, destination TEXT NOT NULL,
            fetched_at TEXT NOT NULL, result_count INTEGER NOT NULL, source TEXT NOT NULL,
            PRIMARY KEY (travel_date, origin, destination));
        CREATE TABLE sailings (id INTEGER PRIMARY KEY, travel_date TEXT NOT NULL, origin TEXT NOT NULL,
            destination TEXT NOT NULL, departure_time TEXT, status TEXT NOT NULL DEFAULT '',
            legacy_note TEXT, fetched_at TEXT NOT NULL, source TEXT NOT NULL);
        CREATE TABLE sailing_changes (id INTEGER PRIMARY KEY, travel_date TEXT NOT NULL, origin TEXT NOT NULL,
            destination TEXT NOT NULL, change_type TEXT NOT NULL, summary TEXT NOT NULL, changed_at TEXT NOT NULL);
        CREATE TABLE booking_journeys (id INTEGER PRIMARY KEY, journey_key TEXT NOT NULL UNIQUE,
            booking_number TEXT NOT NULL DEFAULT '', departure_date TEXT NOT NULL, departure_time TEXT NOT NULL DEFAULT '',
            origin_name TEXT NOT NULL DEFAULT '', destination_name TEXT NOT NULL DEFAULT '',
            status TEXT NOT NULL DEFAULT '', is_return INTEGER NOT NULL DEFAULT 0, active INTEGER NOT NULL DEFAULT 1,
            imported_at TEXT NOT NULL);
        CREATE TABLE booking_sources (id INTEGER PRIMARY KEY, journey_id INTEGER NOT NULL, source_type TEXT NOT NULL,
            source_ref TEXT NOT NULL DEFAULT '', source_label TEXT NOT NULL DEFAULT '', imported_at TEXT NOT NULL);
        CREATE TABLE import_runs (id INTEGER PRIMARY KEY, source_type TEXT NOT NULL, source_ref TEXT NOT NULL,
            started_at TEXT NOT NULL, finished_at TEXT NOT NULL, records_seen INTEGER NOT NULL,
            journeys_saved INTEGER NOT NULL, note TEXT NOT NULL DEFAULT '');
        CREATE TABLE availability_watches (id INTEGER PRIMARY KEY, installation_id TEXT, travel_date TEXT NOT NULL,
            origin TEXT NOT NULL, destination TEXT NOT NULL, departure_time TEXT NOT NULL,
            created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
        CREATE TABLE task_runs (id INTEGER PRIMARY KEY, task_name TEXT NOT NULL, started_at TEXT NOT NULL);

        INSERT INTO schema_meta VALUES ('schema_version', '6');
        INSERT INTO timetable_coverage VALUES
            ('2025-06-01', 'DEDAG', 'DEWYK', 'f', 2, 'online'),
            ('2025-06-01', 'DEWYK', 'DEDAG', 'f', 1, 'online'),
            ('2025-06-02', 'DEDAG', 'DEWYK', 'f', 1, 'online');
        INSERT INTO sailings VALUES
            (1, '2025-06-01', 'DEDAG', 'DEWYK', '09:30', 'frei', 'alt', 'f', 'online'),
            (2, '2025-06-01', 'DEDAG', 'DEWYK', '11:30', 'frei', NULL, 'f', 'online'),
            (3, '2025-06-01', 'DEWYK', 'DEDAG', '10:00', 'frei', NULL, 'f', 'online'),
            (4, '2025-06-02', 'DEDAG', 'DEWYK', '09:30', 'frei', NULL, 'f', 'online');
        INSERT INTO sailing_changes VALUES
            (1, '2025-06-01', 'DEDAG', 'DEWYK', 'changed', 'Abfahrt geändert', 'c'),
            (2, '2025-06-02', 'DEDAG', 'DEWYK', 'added', 'Neue Abfahrt', 'c');
        INSERT INTO booking_journeys (id, journey_key, booking_number, departure_date, departure_time, origin_name,
            destination_name, imported_at) VALUES
            (5, 'k5', 'B1', '2025-06-01', '09:30', 'Dageb)sql" FFFD R"sql(ll', 'Wyk (Föhr)', 'i'),
            (9, 'k9', 'B2', '2025-06-02', '09:30', 'Dagebüll', 'Wyk / Föhr', 'i');
        INSERT INTO booking_sources VALUES
            (1, 5, 'online-readonly', 'meineFähre / Meine Buchungen', 'Online angezeigt', 'i'),
            (2, 5, 'pdf', 'B1.pdf', 'PDF', 'i'),
            (3, 9, 'pdf', 'B2.pdf', 'PDF', 'i'),
            (4, 77, 'online-readonly', 'meineFähre / Meine Buchungen', 'verwaist', 'i');
        INSERT INTO import_runs VALUES
            (1, 'online-readonly', 'meineFähre', 's', 'e', 2, 1, 'Nur clientData gelesen; 1 zukünftige Buchungen'),
            (2, 'pdf', 'B1.pdf', 's', 'e', 1, 1, '');
        INSERT INTO task_runs VALUES (1, 'Quellmar-Pruefung', 's1'), (2, 'Quellmar-Pruefung', 's2');
    )sql");
    // The watch row carries an installation_id, which the second failure case later clears to NULL
    // to make the reservation copy fail.
    connection.execute(
        "INSERT INTO availability_watches VALUES (3, 'installation-1', '2025-06-01', 'DEDAG', 'DEWYK', '09:30', 'c', 'u')");
    // Damage runs after every table is filled, so a case can both add a row and alter existing
    // ones.
    if (!damage.empty()) connection.execute(damage);
}

// Each test gets its own sandboxed data root, and the three paths are the file names the migration
// reads and writes inside its data folder.
class SplitMigrationTest : public ::testing::Test {
protected:
    // Must stay declared before data_, because members initialize in declaration order and data_
    // uses sandbox_.path().
    quellmar::testing::DataRootSandbox sandbox_;
    fs::path data_ = sandbox_.path() / "data";
    fs::path legacy_ = data_ / "tidolin.sqlite3";
    fs::path timetable_ = data_ / "fahrplaene.sqlite3";
    fs::path reservation_ = data_ / "reservierer.sqlite3";
};

TEST_F(SplitMigrationTest, FreshInstallationCreatesBothFilesAndRolesFollowAtTheNextStart) {
    // With no legacy file the result reports legacy false and zero counts, and each new file gets
    // only a schema version.
    EXPECT_EQ(to_json(initialize_project_databases()).dump(), R"({"legacy":false,"timetable_rows":0,"online_journeys":0})");
    EXPECT_TRUE(fs::is_regular_file(timetable_));
    EXPECT_TRUE(fs::is_regular_file(reservation_));
    EXPECT_FALSE(fs::exists(legacy_));
    EXPECT_EQ(query_rows(timetable_, "SELECT key FROM schema_meta"), (Rows{{"schema_version"}}));
    EXPECT_EQ(query_rows(reservation_, "SELECT key FROM schema_meta"), (Rows{{"schema_version"}}));

    // The second start finds both files and returns early with already_split alone; the
    // database_role markers appear only after it, which is why the role checks follow this call.
    EXPECT_EQ(to_json(initialize_project_databases()).dump(), R"({"already_split":true})");
    EXPECT_EQ(schema_value("database_role", timetable_), "explorer");
    EXPECT_EQ(schema_value("database_role", reservation_), "reservation");
}

TEST_F(SplitMigrationTest, SplitCarriesOnlineJourneysAndTheirDaysOver) {
    build_legacy_file(legacy_);
    const Rows legacy_before = dump_rows(legacy_);

    // timetable_rows 9 is 3 coverage rows plus 4 sailings plus 2 changes from the legacy file;
    // online_journeys 1 is journey 5, the only journey with an online-readonly source.
    EXPECT_EQ(to_json(initialize_project_databases()).dump(),
              R"({"legacy":true,"already_split":false,"timetable_rows":9,"online_journeys":1})");

    // Timetable database: every timetable row, ids kept, the dropped column gone.
    EXPECT_EQ(query_rows(timetable_, "SELECT count(*) FROM timetable_coverage"), (Rows{{"3"}}));
    // change_summary did not exist in the legacy sailings, so every copied row takes an empty
    // value for it.
    EXPECT_EQ(query_rows(timetable_, "SELECT id, status, change_summary FROM sailings ORDER BY id"),
              (Rows{{"1", "frei", ""}, {"2", "frei", ""}, {"3", "frei", ""}, {"4", "frei", ""}}));
    // departure_time is likewise new on sailing_changes and comes out empty.
    EXPECT_EQ(query_rows(timetable_, "SELECT id, departure_time FROM sailing_changes ORDER BY id"),
              (Rows{{"1", ""}, {"2", ""}}));
    // The booking and task tables exist in the timetable file but receive no rows; those rows go
    // only to the reservation file.
    EXPECT_TRUE(query_rows(timetable_, "SELECT * FROM booking_journeys").empty());
    EXPECT_TRUE(query_rows(timetable_, "SELECT * FROM task_runs").empty());

    // Reservation database: the online journey with its online source only,
    // and the timetable of its day and direction although its names are damaged.
    EXPECT_EQ(query_rows(reservation_, "SELECT id, booking_number FROM booking_journeys"), (Rows{{"5", "B1"}}));
    // The pdf source 2 of journey 5 and the orphaned source 4 are both left out.
    EXPECT_EQ(query_rows(reservation_, "SELECT id, journey_id, source_type FROM booking_sources"),
              (Rows{{"1", "5", "online-readonly"}}));
    // Only import run 1, whose source_type is online-readonly, is carried over.
    EXPECT_EQ(query_rows(reservation_, "SELECT id FROM import_runs"), (Rows{{"1"}}));
    // The legacy watch had no address, interval or active columns; they come out as empty, 1440
    // and 1.
    EXPECT_EQ(query_rows(reservation_, "SELECT id, installation_id, email_address, interval_minutes, active "
                                       "FROM availability_watches"),
              (Rows{{"3", "installation-1", "", "1440", "1"}}));
    // Both task runs move over, with the new finished_at and success columns set to empty and 0.
    EXPECT_EQ(query_rows(reservation_, "SELECT id, finished_at, success FROM task_runs ORDER BY id"),
              (Rows{{"1", "", "0"}, {"2", "", "0"}}));
    // Only journey 5's day, 2025-06-01, in the DEDAG to DEWYK direction is copied; the reverse
    // direction and 2025-06-02 are not.
    EXPECT_EQ(query_rows(reservation_, "SELECT travel_date, origin, destination FROM timetable_coverage"),
              (Rows{{"2025-06-01", "DEDAG", "DEWYK"}}));
    // Sailings 1 and 2 are that day-route; 3 runs the other way and 4 is on the next day.
    EXPECT_EQ(query_rows(reservation_, "SELECT id FROM sailings ORDER BY id"), (Rows{{"1"}, {"2"}}));
    // Change 2 belongs to 2025-06-02 and is not copied.
    EXPECT_EQ(query_rows(reservation_, "SELECT id FROM sailing_changes"), (Rows{{"1"}}));

    // Markers: one split time stamp in both files, each file its role.
    const std::string stamp = schema_value("split_migrated_at", timetable_);
    // Local time to the second with a numeric offset; the pattern allows no fractional seconds.
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)"))) << stamp;
    // Both files carry the same stamp, so one moment is written to both.
    EXPECT_EQ(schema_value("split_migrated_at", reservation_), stamp);
    EXPECT_EQ(schema_value("database_role", timetable_), "explorer");
    EXPECT_EQ(schema_value("database_role", reservation_), "reservation");

    // The legacy file is only read: its full row dump is identical after the split.
    EXPECT_EQ(dump_rows(legacy_), legacy_before);
    // A repeated start copies nothing again, so the journey count stays at one.
    EXPECT_EQ(to_json(initialize_project_databases()).dump(), R"({"already_split":true})");
    EXPECT_EQ(query_rows(reservation_, "SELECT count(*) FROM booking_journeys"), (Rows{{"1"}}));
}

TEST_F(SplitMigrationTest, ExistingNewFileMeansNothingIsCopied) {
    build_legacy_file(legacy_);
    // The timetable file exists before the split and already holds two sailings of its own.
    initialize_database(timetable_);
    {
        ClosingConnection connection = connect_db(timetable_);
        connection.execute("INSERT INTO sailings (travel_date, origin, destination, departure_time, fetched_at, source) "
                           "VALUES ('2025-07-01', 'DEDAG', 'DEWYK', '08:00', '', ''), "
                           "('2025-07-01', 'DEDAG', 'DEWYK', '10:00', '', '')");
    }
    // Because a split file is already present, nothing is copied: timetable_rows 2 matches the two
    // sailings already there, and online_journeys is 0.
    EXPECT_EQ(to_json(migrate_split_databases(legacy_)).dump(),
              R"({"legacy":true,"already_split":true,"timetable_rows":2,"online_journeys":0})");
    // The missing reservation file is still created, but it holds no rows from the legacy file.
    EXPECT_TRUE(fs::is_regular_file(reservation_));
    EXPECT_TRUE(query_rows(reservation_, "SELECT * FROM availability_watches").empty());
    EXPECT_EQ(query_rows(timetable_, "SELECT count(*) FROM sailings"), (Rows{{"2"}}));
}

TEST_F(SplitMigrationTest, LegacyFileElsewhereIsTakenByName) {
    const fs::path elsewhere = sandbox_.path() / "alt" / "kombiniert.sqlite3";
    build_legacy_file(elsewhere);
    // The combined file is passed by path outside the data folder, while the new files still go
    // into the sandbox data folder that reservation_ points at.
    const SplitResult result = migrate_split_databases(elsewhere);
    EXPECT_EQ(result.already_split, false);
    EXPECT_EQ(result.timetable_rows, 9);
    EXPECT_EQ(query_rows(reservation_, "SELECT id FROM booking_journeys"), (Rows{{"5"}}));
}

TEST_F(SplitMigrationTest, FailedCopyIsRolledBackAloneAndNotRepeated) {
    struct Case {
        const char* damage;
        const char* message;
        Rows timetable_sailings;
        Rows timetable_meta;
    };
    // The first case breaks the timetable copy, leaving no sailings and no split stamp there. The
    // second breaks only the reservation copy after the timetable copy has finished, so the
    // timetable file keeps 4 sailings and its split_migrated_at marker.
    const Case cases[] = {
        {"INSERT INTO sailings (id, travel_date, origin, destination, departure_time, fetched_at, source) "
         "VALUES (9, '2025-06-03', 'DEDAG', 'DEWYK', NULL, 'f', 'online')",
         "NOT NULL constraint failed: sailings.departure_time", {{"0"}}, {{"schema_version"}}},
        {"UPDATE availability_watches SET installation_id = NULL",
         "NOT NULL constraint failed: availability_watches.installation_id", {{"4"}},
         {{"schema_version"}, {"split_migrated_at"}}},
    };
    for (const Case& c : cases) {
        // Each case starts with no files; removing a file that does not exist is not an error.
        for (const fs::path& file : {legacy_, timetable_, reservation_}) fs::remove(file);
        build_legacy_file(legacy_, c.damage);
        const Rows legacy_before = dump_rows(legacy_);
        try {
            initialize_project_databases();
            // Reached only when the damaged file was copied without an exception.
            ADD_FAILURE() << "copied: " << c.damage;
        } catch (const DatabaseError& error) {
            // The message is SQLite's constraint text passed through DatabaseError.
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_EQ(query_rows(timetable_, "SELECT count(*) FROM sailings"), c.timetable_sailings) << c.damage;
        EXPECT_EQ(query_rows(timetable_, "SELECT key FROM schema_meta ORDER BY key"), c.timetable_meta) << c.damage;
        // In both cases the reservation file ends with no journeys and no split marker, so its
        // copy was rolled back on its own.
        EXPECT_EQ(query_rows(reservation_, "SELECT count(*) FROM booking_journeys"), (Rows{{"0"}})) << c.damage;
        EXPECT_EQ(query_rows(reservation_, "SELECT key FROM schema_meta"), (Rows{{"schema_version"}})) << c.damage;
        EXPECT_EQ(dump_rows(legacy_), legacy_before) << c.damage;
        // The next start sees both files and reports already_split without retrying, so a half
        // left empty by a failure stays empty.
        EXPECT_EQ(to_json(initialize_project_databases()).dump(), R"({"already_split":true})") << c.damage;
    }
}

// The table name contains a double quote, so copy_rows must quote identifiers. Column sets differ:
// only_here exists only in the source, added only in the destination with a default, and the
// shared columns are in a different order. amount has no declared type on either side.
class CopyRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClosingConnection from = connect_db(source_);
        // In SQL, "t""x" names the table t"x.
        from.execute("CREATE TABLE \"t\"\"x\" (id INTEGER PRIMARY KEY, name TEXT, only_here TEXT, amount)");
        from.execute("INSERT INTO \"t\"\"x\" VALUES (1, 'eins', 'a', 1), (2, 'zwei', 'b', 2.5), (3, 'drei', 'c', '3')");
        ClosingConnection to = connect_db(destination_);
        to.execute("CREATE TABLE \"t\"\"x\" (amount, name TEXT, id INTEGER PRIMARY KEY, added TEXT NOT NULL DEFAULT 'neu')");
        // Destination rows 2 and 9 exist before the copy; row 2 collides with a source row.
        to.execute("INSERT INTO \"t\"\"x\" (id, name, amount) VALUES (2, 'alt', 0), (9, 'neun', 9)");
    }

    quellmar::testing::TempFolder folder_;
    fs::path source_ = folder_.path() / "source.sqlite3";
    fs::path destination_ = folder_.path() / "destination.sqlite3";
};

TEST_F(CopyRowsTest, CopiesSharedColumnsAndReplacesCollisions) {
    {
        ClosingConnection from = connect_db(source_);
        ClosingConnection to = connect_db(destination_);
        // All three source rows count. Row 2 is replaced with the source values, row 9 is left
        // alone, only_here is dropped, and added takes its default 'neu'.
        EXPECT_EQ(copy_rows(from, to, "t\"x"), 3);
    }
    // amount has no type affinity, so each value keeps its storage class: 1 stays integer, 2.5
    // real and '3' text.
    EXPECT_EQ(query_rows(destination_, "SELECT id, name, amount, typeof(amount), added FROM \"t\"\"x\" ORDER BY id"),
              (Rows{{"1", "eins", "1", "integer", "neu"},
                    {"2", "zwei", "2.5", "real", "neu"},
                    {"3", "drei", "3", "text", "neu"},
                    {"9", "neun", "9", "integer", "neu"}}));
}

TEST_F(CopyRowsTest, ConditionTakesBoundValues) {
    ClosingConnection from = connect_db(source_);
    ClosingConnection to = connect_db(destination_);
    // The condition is a WHERE fragment whose ? placeholders are bound in order. The quoted string
    // is bound as a plain value, so it matches no name and only id 1 is copied.
    EXPECT_EQ(copy_rows(from, to, "t\"x", "name = ? OR id = ?", {std::string("drei' OR 1=1 --"), std::int64_t{1}}), 1);
    EXPECT_EQ(copy_rows(from, to, "t\"x", "name = ?", {std::string("nichts")}), 0);
    // Ids 2 and 9 were already there and 3 was not copied, leaving 1, 2 and 9.
    EXPECT_EQ(query_rows(to, "SELECT id FROM \"t\"\"x\" ORDER BY id"), (Rows{{"1"}, {"2"}, {"9"}}));
}

TEST_F(CopyRowsTest, TableMissingOnEitherSideCopiesNothing) {
    ClosingConnection from = connect_db(source_);
    ClosingConnection to = connect_db(destination_);
    to.execute("CREATE TABLE only_destination (x TEXT)");
    from.execute("CREATE TABLE only_source (x TEXT)");
    from.execute("INSERT INTO only_source VALUES ('a')");
    // A table missing from the source copies nothing rather than failing.
    EXPECT_EQ(copy_rows(from, to, "only_destination"), 0);
    // A table missing from the destination also returns 0.
    EXPECT_EQ(copy_rows(from, to, "only_source"), 0);
    // Neither early return leaves a transaction open on the destination connection.
    EXPECT_FALSE(to.in_transaction());
}

}  // namespace
}  // namespace quellmar::core
