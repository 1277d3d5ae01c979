// The one schema that every database file carries, whatever its role, and
// the names the initialisation checks to see whether a file is current.
#pragma once

#include <array>
#include <string_view>

namespace quellmar::core {

inline constexpr std::string_view SCHEMA_VERSION = "7";

// Tables and indexes in creation order, each index right after its table.
extern const std::string_view SCHEMA_SCRIPT;

inline constexpr std::array<std::string_view, 11> SCHEMA_TABLES{
    "schema_meta",    "timetable_coverage", "sailings",             "sailing_changes",
    "booking_journeys", "booking_sources",  "import_runs",          "availability_watches",
    "task_runs",      "scan_jobs",          "scan_job_items",
};

// ix_sailings_pending holds only departures not yet marked departed, so the
// marking that precedes every timetable read touches just those.
inline constexpr std::array<std::string_view, 7> SCHEMA_INDEXES{
    "ix_sailings_day_route",       "ix_sailings_pending",         "ix_sailing_changes_day_route",
    "ix_booking_journeys_date",
    "ix_availability_watches_due", "ix_task_runs_name_started",    "ix_scan_job_items_pending",
};

// Columns that files of older versions lack, added by the initialisation.
struct AddedColumn {
    std::string_view table;
    std::string_view column;
    std::string_view definition;
};

inline constexpr std::array<AddedColumn, 2> ADDED_COLUMNS{{
    {"sailings", "last_changed_at", "TEXT NOT NULL DEFAULT ''"},
    {"sailings", "change_summary", "TEXT NOT NULL DEFAULT ''"},
}};

}  // namespace quellmar::core
