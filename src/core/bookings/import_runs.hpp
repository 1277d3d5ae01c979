// The record of completed online reads. The newest one also decides whether
// a booking read may be answered from the stored journeys instead.
#pragma once

#include "core/database/database_files.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quellmar::core {

struct ImportRun {
    std::string source_type;
    std::string source_ref;
    std::string started_at;
    std::string finished_at;  // "" for the current time stamp
    std::int64_t records_seen = 0;
    std::int64_t journeys_saved = 0;
    std::string note;
};

// Appends the run.
void save_import_run(const ImportRun& run, const std::filesystem::path& db = reservation_db_path());

// The greatest finished_at (as text) of the runs of that source type.
std::optional<std::string> last_import_finished_at(std::string_view source_type,
                                                   const std::filesystem::path& db = reservation_db_path());

}  // namespace quellmar::core
