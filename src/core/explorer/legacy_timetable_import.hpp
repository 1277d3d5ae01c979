// Bringing a timetable file of the older program (a JSON document over some
// days) into the timetable database, so its days count as covered.
#pragma once

#include "core/database/database_files.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace quellmar::core {

inline constexpr std::string_view LEGACY_TIMETABLE_FILE_NAME = "fahrplan_7_tage.json";
inline constexpr std::string_view LEGACY_TIMETABLE_SOURCE = "legacy-json";

// The file in the code folder.
std::filesystem::path legacy_timetable_path();

struct LegacyImportCounts {
    std::int64_t departures = 0;  // in the file, stored or not
    std::int64_t coverage = 0;    // day-routes stored: days times 12

    bool operator==(const LegacyImportCounts&) const = default;
};

nlohmann::ordered_json to_json(const LegacyImportCounts& counts);

// Checks the whole file first (readable JSON, start_date an ISO date, days a
// whole number, every departure with date, origin and destination and
// fields the store can read); only then stores every direction of every day
// from start_date on, days long, each as a complete timetable (possibly
// empty). Departures outside the days are counted but not stored.
LegacyImportCounts import_legacy_timetable(const std::filesystem::path& file = legacy_timetable_path(),
                                           const std::filesystem::path& db = db_path());

}  // namespace quellmar::core
