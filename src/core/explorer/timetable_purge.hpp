// Removing timetable rows of days gone by, so the explorer's database does
// not grow without end.
#pragma once

#include "core/database/database_files.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace quellmar::core {

// Rows deleted per table, in the order of deletion.
struct PurgeCounts {
    std::int64_t sailing_changes = 0;
    std::int64_t sailings = 0;
    std::int64_t timetable_coverage = 0;

    bool operator==(const PurgeCounts&) const = default;
};

nlohmann::ordered_json to_json(const PurgeCounts& counts);

// Deletes, in one transaction, every change, sailing and coverage row of a
// day before the cutoff day (which stays). The cutoff must be an ISO date;
// it is compared in its YYYY-MM-DD form.
PurgeCounts purge_timetable_before(std::string_view cutoff_day, const std::filesystem::path& db = explorer_db_path());

}  // namespace quellmar::core
