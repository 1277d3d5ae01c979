#include "core/database/initialize.hpp"
#include "core/database/schema.hpp"
#include "core/database/database_test_support.hpp"
#include "support/sandbox.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace quellmar::core {
namespace {

using testing::query_rows;
using testing::Rows;

class SchemaTest : public ::testing::Test {
protected:
    // Every SchemaTest starts from a freshly initialized file.
    void SetUp() override { initialize_database(file_); }

    quellmar::testing::TempFolder folder_;
    std::filesystem::path file_ = folder_.path() / "schema.sqlite3";
};

// sqlite_master rowids follow creation order, so the list shows each index created right after its
// table.
TEST_F(SchemaTest, CreatesTablesAndIndexesInTheirOrder) {
    const Rows expected = {
        {"table", "schema_meta"},
        {"table", "timetable_coverage"},
        {"table", "sailings"},
        {"index", "ix_sailings_day_route"},
        {"index", "ix_sailings_pending"},
        {"table", "sailing_changes"},
        {"index", "ix_sailing_changes_day_route"},
        {"table", "booking_journeys"},
        {"index", "ix_booking_journeys_date"},
        {"table", "booking_sources"},
        {"table", "import_runs"},
        {"table", "availability_watches"},
        {"index", "ix_availability_watches_due"},
        {"table", "task_runs"},
        {"index", "ix_task_runs_name_started"},
        {"table", "scan_jobs"},
        {"table", "scan_job_items"},
        {"index", "ix_scan_job_items_pending"},
    };
    EXPECT_EQ(query_rows(file_, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid"),
              expected);
}

// SQLite reports notnull 1 only for an explicit NOT NULL. So the INTEGER PRIMARY KEY ids and
// scan_jobs' TEXT key show 0, while scan_job_items' key columns, declared NOT NULL, show 1.
TEST_F(SchemaTest, ColumnsHaveTheirTypesConstraintsAndDefaults) {
    struct Column {
        const char* table;
        const char* name;
        const char* type;
        int not_null;
        // nullopt means the column has no default. It is compared as "NULL", the text query_rows
        // gives for an SQL NULL.
        std::optional<std::string> default_value;
        int primary_key;  // position within the primary key, 0 outside it
    };
    const Column expected[] = {
        {"schema_meta", "key", "TEXT", 0, std::nullopt, 1},
        {"schema_meta", "value", "TEXT", 1, std::nullopt, 0},
        {"timetable_coverage", "travel_date", "TEXT", 1, std::nullopt, 1},
        {"timetable_coverage", "origin", "TEXT", 1, std::nullopt, 2},
        {"timetable_coverage", "destination", "TEXT", 1, std::nullopt, 3},
        {"timetable_coverage", "fetched_at", "TEXT", 1, std::nullopt, 0},
        {"timetable_coverage", "result_count", "INTEGER", 1, std::nullopt, 0},
        {"timetable_coverage", "source", "TEXT", 1, std::nullopt, 0},
        {"sailings", "id", "INTEGER", 0, std::nullopt, 1},
        {"sailings", "travel_date", "TEXT", 1, std::nullopt, 0},
        {"sailings", "origin", "TEXT", 1, std::nullopt, 0},
        {"sailings", "destination", "TEXT", 1, std::nullopt, 0},
        {"sailings", "departure_time", "TEXT", 1, std::nullopt, 0},
        {"sailings", "arrival_time", "TEXT", 1, "''", 0},
        {"sailings", "duration_min", "INTEGER", 1, "0", 0},
        {"sailings", "vessel_code", "TEXT", 1, "''", 0},
        {"sailings", "vessel_name", "TEXT", 1, "''", 0},
        {"sailings", "voyage_number", "TEXT", 1, "''", 0},
        {"sailings", "status_code", "TEXT", 1, "''", 0},
        {"sailings", "status", "TEXT", 1, "''", 0},
        {"sailings", "last_changed_at", "TEXT", 1, "''", 0},
        {"sailings", "change_summary", "TEXT", 1, "''", 0},
        {"sailings", "fetched_at", "TEXT", 1, std::nullopt, 0},
        {"sailings", "source", "TEXT", 1, std::nullopt, 0},
        {"sailing_changes", "id", "INTEGER", 0, std::nullopt, 1},
        {"sailing_changes", "travel_date", "TEXT", 1, std::nullopt, 0},
        {"sailing_changes", "origin", "TEXT", 1, std::nullopt, 0},
        {"sailing_changes", "destination", "TEXT", 1, std::nullopt, 0},
        {"sailing_changes", "departure_time", "TEXT", 1, "''", 0},
        {"sailing_changes", "voyage_number", "TEXT", 1, "''", 0},
        {"sailing_changes", "change_type", "TEXT", 1, std::nullopt, 0},
        {"sailing_changes", "old_status_code", "TEXT", 1, "''", 0},
        {"sailing_changes", "new_status_code", "TEXT", 1, "''", 0},
        {"sailing_changes", "summary", "TEXT", 1, std::nullopt, 0},
        {"sailing_changes", "changed_at", "TEXT", 1, std::nullopt, 0},
        {"booking_journeys", "id", "INTEGER", 0, std::nullopt, 1},
        {"booking_journeys", "journey_key", "TEXT", 1, std::nullopt, 0},
        {"booking_journeys", "booking_number", "TEXT", 1, "''", 0},
        {"booking_journeys", "departure_date", "TEXT", 1, std::nullopt, 0},
        {"booking_journeys", "departure_time", "TEXT", 1, "''", 0},
        {"booking_journeys", "origin_name", "TEXT", 1, "''", 0},
        {"booking_journeys", "destination_name", "TEXT", 1, "''", 0},
        {"booking_journeys", "status", "TEXT", 1, "''", 0},
        {"booking_journeys", "is_return", "INTEGER", 1, "0", 0},
        {"booking_journeys", "active", "INTEGER", 1, "1", 0},
        {"booking_journeys", "imported_at", "TEXT", 1, std::nullopt, 0},
        {"booking_sources", "id", "INTEGER", 0, std::nullopt, 1},
        {"booking_sources", "journey_id", "INTEGER", 1, std::nullopt, 0},
        {"booking_sources", "source_type", "TEXT", 1, std::nullopt, 0},
        {"booking_sources", "source_ref", "TEXT", 1, "''", 0},
        {"booking_sources", "source_label", "TEXT", 1, "''", 0},
        {"booking_sources", "imported_at", "TEXT", 1, std::nullopt, 0},
        {"import_runs", "id", "INTEGER", 0, std::nullopt, 1},
        {"import_runs", "source_type", "TEXT", 1, std::nullopt, 0},
        {"import_runs", "source_ref", "TEXT", 1, std::nullopt, 0},
        {"import_runs", "started_at", "TEXT", 1, std::nullopt, 0},
        {"import_runs", "finished_at", "TEXT", 1, std::nullopt, 0},
        {"import_runs", "records_seen", "INTEGER", 1, std::nullopt, 0},
        {"import_runs", "journeys_saved", "INTEGER", 1, std::nullopt, 0},
        {"import_runs", "note", "TEXT", 1, "''", 0},
        {"availability_watches", "id", "INTEGER", 0, std::nullopt, 1},
        {"availability_watches", "installation_id", "TEXT", 1, std::nullopt, 0},
        {"availability_watches", "email_address", "TEXT", 1, "''", 0},
        {"availability_watches", "travel_date", "TEXT", 1, std::nullopt, 0},
        {"availability_watches", "origin", "TEXT", 1, std::nullopt, 0},
        {"availability_watches", "destination", "TEXT", 1, std::nullopt, 0},
        {"availability_watches", "departure_time", "TEXT", 1, std::nullopt, 0},
        {"availability_watches", "interval_minutes", "INTEGER", 1, "1440", 0},
        {"availability_watches", "active", "INTEGER", 1, "1", 0},
        {"availability_watches", "created_at", "TEXT", 1, std::nullopt, 0},
        {"availability_watches", "updated_at", "TEXT", 1, std::nullopt, 0},
        {"availability_watches", "last_checked_at", "TEXT", 1, "''", 0},
        {"availability_watches", "last_status_code", "TEXT", 1, "''", 0},
        {"availability_watches", "last_status", "TEXT", 1, "''", 0},
        {"availability_watches", "became_available_at", "TEXT", 1, "''", 0},
        {"availability_watches", "notification_sent_at", "TEXT", 1, "''", 0},
        {"task_runs", "id", "INTEGER", 0, std::nullopt, 1},
        {"task_runs", "task_name", "TEXT", 1, std::nullopt, 0},
        {"task_runs", "started_at", "TEXT", 1, std::nullopt, 0},
        {"task_runs", "finished_at", "TEXT", 1, "''", 0},
        {"task_runs", "success", "INTEGER", 1, "0", 0},
        {"task_runs", "checked_items", "INTEGER", 1, "0", 0},
        {"task_runs", "changed_items", "INTEGER", 1, "0", 0},
        {"task_runs", "error_count", "INTEGER", 1, "0", 0},
        {"task_runs", "summary", "TEXT", 1, "''", 0},
        {"scan_jobs", "id", "TEXT", 0, std::nullopt, 1},
        {"scan_jobs", "scan_kind", "TEXT", 1, std::nullopt, 0},
        {"scan_jobs", "start_date", "TEXT", 1, std::nullopt, 0},
        {"scan_jobs", "requested_end_date", "TEXT", 1, std::nullopt, 0},
        {"scan_jobs", "effective_end_date", "TEXT", 1, "''", 0},
        {"scan_jobs", "status", "TEXT", 1, std::nullopt, 0},
        {"scan_jobs", "total_requests", "INTEGER", 1, std::nullopt, 0},
        {"scan_jobs", "processed_requests", "INTEGER", 1, "0", 0},
        {"scan_jobs", "successful_requests", "INTEGER", 1, "0", 0},
        {"scan_jobs", "failed_requests", "INTEGER", 1, "0", 0},
        {"scan_jobs", "started_at", "TEXT", 1, std::nullopt, 0},
        {"scan_jobs", "updated_at", "TEXT", 1, std::nullopt, 0},
        {"scan_jobs", "finished_at", "TEXT", 1, "''", 0},
        {"scan_jobs", "last_error", "TEXT", 1, "''", 0},
        {"scan_job_items", "job_id", "TEXT", 1, std::nullopt, 1},
        {"scan_job_items", "sequence_no", "INTEGER", 1, std::nullopt, 2},
        {"scan_job_items", "travel_date", "TEXT", 1, std::nullopt, 0},
        {"scan_job_items", "origin", "TEXT", 1, std::nullopt, 0},
        {"scan_job_items", "destination", "TEXT", 1, std::nullopt, 0},
        {"scan_job_items", "status", "TEXT", 1, "'pending'", 0},
        {"scan_job_items", "result_count", "INTEGER", 1, "0", 0},
        {"scan_job_items", "attempts", "INTEGER", 1, "0", 0},
        {"scan_job_items", "last_error", "TEXT", 1, "''", 0},
        {"scan_job_items", "updated_at", "TEXT", 1, std::nullopt, 0},
    };
    // Builds the expected rows in the same six-column text shape the query below returns.
    Rows expected_rows;
    for (const Column& column : expected) {
        expected_rows.push_back({column.table, column.name, column.type, std::to_string(column.not_null),
                                 column.default_value.value_or("NULL"), std::to_string(column.primary_key)});
    }
    const Rows actual = query_rows(file_,
                                   "SELECT m.name, c.name, c.type, c.\"notnull\", c.dflt_value, c.pk "
                                   "FROM sqlite_master m, pragma_table_info(m.name) c "
                                   "WHERE m.type = 'table' ORDER BY m.rowid, c.cid");
    EXPECT_EQ(actual, expected_rows);
}

// Tables whose key is an INTEGER PRIMARY KEY alias the rowid and have no key index, so they show
// no "pk" row.
TEST_F(SchemaTest, UniqueConstraintsKeysAndIndexes) {
    // table | origin (pk, u = unique constraint, c = created index) | unique | name of a created index | columns
    const Rows expected = {
        {"schema_meta", "pk", "1", "", "key"},
        {"timetable_coverage", "pk", "1", "", "travel_date,origin,destination"},
        {"sailings", "c", "0", "ix_sailings_day_route", "travel_date,origin,destination,departure_time"},
        // partial, led by an expression (not listed by name)
        {"sailings", "c", "0", "ix_sailings_pending", "travel_date,departure_time"},
        {"sailings", "u", "1", "", "travel_date,origin,destination,departure_time,voyage_number"},
        {"sailing_changes", "c", "0", "ix_sailing_changes_day_route", "travel_date,origin,destination,changed_at"},
        {"booking_journeys", "c", "0", "ix_booking_journeys_date", "departure_date,departure_time"},
        {"booking_journeys", "u", "1", "", "journey_key"},
        {"booking_sources", "u", "1", "", "journey_id,source_type,source_ref"},
        {"availability_watches", "c", "0", "ix_availability_watches_due", "active,travel_date,last_checked_at"},
        {"availability_watches", "u", "1", "", "installation_id,travel_date,origin,destination,departure_time"},
        {"task_runs", "c", "0", "ix_task_runs_name_started", "task_name,started_at DESC"},
        {"scan_jobs", "pk", "1", "", "id"},
        {"scan_job_items", "c", "0", "ix_scan_job_items_pending", "job_id,status,sequence_no"},
        {"scan_job_items", "pk", "1", "", "job_id,sequence_no"},
    };
    // Constraint indexes get sqlite_autoindex names, so only created indexes show a name. xinfo
    // rows with key 0 are the hidden rowid and are dropped. group_concat skips an expression
    // column's NULL name. Ordering by origin puts c before pk before u.
    const Rows actual = query_rows(
        file_,
        "SELECT m.name, l.origin, l.\"unique\", CASE WHEN l.origin = 'c' THEN l.name ELSE '' END, "
        "(SELECT group_concat(x.name || CASE WHEN x.\"desc\" THEN ' DESC' ELSE '' END, ',') "
        " FROM (SELECT * FROM pragma_index_xinfo(l.name) WHERE key ORDER BY seqno) x) "
        "FROM sqlite_master m, pragma_index_list(m.name) l "
        "WHERE m.type = 'table' ORDER BY m.rowid, l.origin, l.name");
    EXPECT_EQ(actual, expected);
}

TEST_F(SchemaTest, ForeignKeysCascadeOnDelete) {
    const Rows expected = {
        {"booking_sources", "journey_id", "booking_journeys", "id", "CASCADE"},
        {"scan_job_items", "job_id", "scan_jobs", "id", "CASCADE"},
    };
    EXPECT_EQ(query_rows(file_,
                         "SELECT m.name, f.\"from\", f.\"table\", f.\"to\", f.on_delete "
                         "FROM sqlite_master m, pragma_foreign_key_list(m.name) f "
                         "WHERE m.type = 'table' ORDER BY m.rowid"),
              expected);
}

// sqlite_sequence is created only when a table uses AUTOINCREMENT, so its absence shows none does.
TEST_F(SchemaTest, RowIdsAreAssignedWithoutAutoincrement) {
    EXPECT_TRUE(query_rows(file_, "SELECT name FROM sqlite_master WHERE name = 'sqlite_sequence'").empty());
}

TEST(SchemaNames, MatchTheScript) {
    // The check for a current file looks for these names; the script must
    // create exactly them.
    quellmar::testing::TempFolder folder;
    // No initialize_database here: the script alone must create exactly the listed objects.
    const auto file = folder.path() / "names.sqlite3";
    {
        ClosingConnection connection = connect_db(file);
        connection.execute_script(SCHEMA_SCRIPT);
    }
    std::set<std::vector<std::string>> expected;
    for (const auto name : SCHEMA_TABLES) expected.insert({"table", std::string(name)});
    for (const auto name : SCHEMA_INDEXES) expected.insert({"index", std::string(name)});
    const Rows actual = query_rows(file, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'");
    // The set comparison ignores order and duplicates. The size check adds that the file holds
    // exactly as many objects as there are distinct listed names.
    EXPECT_EQ(std::set<std::vector<std::string>>(actual.begin(), actual.end()), expected);
    EXPECT_EQ(actual.size(), expected.size());
}

}  // namespace
}  // namespace quellmar::core
