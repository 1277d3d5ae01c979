/*
 * Checks that schema_value and set_schema_value store, overwrite and read key/value pairs in
 * schema_meta. Writing to a fresh file leaves it fully initialized. Without an explicit path the
 * functions use the timetable database below the data root.
 */
#include "core/database/schema_meta.hpp"

#include "support/sandbox.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace quellmar::core {
namespace {

namespace fs = std::filesystem;

TEST(SchemaValue, AbsentKeyGivesEmptyTextAndSetOverwrites) {
    quellmar::testing::TempFolder folder;
    const fs::path file = folder.path() / "meta.sqlite3";
    // Reading from a file that does not exist yet gives "" rather than an error.
    EXPECT_EQ(schema_value("database_role", file), "");
    set_schema_value("database_role", "explorer", file);
    EXPECT_EQ(schema_value("database_role", file), "explorer");
    set_schema_value("database_role", "reservation", file);
    EXPECT_EQ(schema_value("database_role", file), "reservation");
    // After a set, the file also carries schema_version 7, so setting a value leaves the file
    // initialized.
    EXPECT_EQ(schema_value("schema_version", file), "7");
    set_schema_value("published_schedule_end", "Schlüttsiel ' \" ?", file);
    // Quotes and a question mark survive unchanged, so the value is not read as SQL.
    EXPECT_EQ(schema_value("published_schedule_end", file), "Schlüttsiel ' \" ?");
}

TEST(SchemaValue, DefaultFileIsTheTimetableDatabaseBelowTheDataRoot) {
    quellmar::testing::DataRootSandbox sandbox;
    set_schema_value("last_boundary_check", "2025-06-01T14:03:07+02:00");
    EXPECT_EQ(schema_value("last_boundary_check", sandbox.path() / "data" / "fahrplaene.sqlite3"),
              "2025-06-01T14:03:07+02:00");
    // Only the timetable database is touched; the other database file under data is not created.
    EXPECT_FALSE(fs::exists(sandbox.path() / "data" / "reservierer.sqlite3"));
}

}  // namespace
}  // namespace quellmar::core
