// Looking at one database file: a status summary with row counts, and the
// integrity check that the error report relies on.
#pragma once

#include "core/database/database_files.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quellmar::core {

struct DatabaseStatus {
    std::string database;
    std::string journal_mode;
    std::int64_t sailings = 0;
    std::int64_t coverage = 0;
    std::int64_t active_booked_journeys = 0;
    std::int64_t active_availability_watches = 0;
    std::string last_import;
};

// One row of "PRAGMA foreign_key_check", in SQLite's order.
struct ForeignKeyError {
    std::string table;
    std::optional<std::int64_t> row_id;  // none for a table without row ids
    std::string parent;
    std::int64_t foreign_key = 0;
};

struct DatabaseIntegrity {
    bool ok = false;
    std::vector<std::string> integrity;
    std::vector<ForeignKeyError> foreign_key_errors;
    std::string journal_mode;
};

DatabaseStatus database_status(const std::filesystem::path& path = db_path());

// Never fails for a file that can be opened: a file that cannot be
// initialised (damaged, read-only, locked) is checked as it is and answered
// with ok false, the initialisation's failure as the first integrity line.
DatabaseIntegrity database_integrity(const std::filesystem::path& path);

// The objects in their fixed field order; a foreign-key row is a sequence.
nlohmann::ordered_json to_json(const DatabaseStatus& status);
nlohmann::ordered_json to_json(const DatabaseIntegrity& integrity);

}  // namespace quellmar::core
