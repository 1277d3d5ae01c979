// Key-value facts about a database file (schema_version, database_role,
// split_migrated_at, ...), kept in its schema_meta table.
#pragma once

#include "core/database/connection.hpp"
#include "core/database/database_files.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace quellmar::core {

// Initialises the file, then gives the value, or "" when the key is absent.
std::string schema_value(std::string_view key, const std::filesystem::path& path = db_path());
// Initialises the file, then stores the value (insert or overwrite).
void set_schema_value(std::string_view key, std::string_view value,
                      const std::filesystem::path& path = db_path());

// The same on an open connection, inside its scope and transaction, for work
// that must not initialise a file it is writing to.
std::string read_schema_value(ClosingConnection& connection, std::string_view key);
void write_schema_value(ClosingConnection& connection, std::string_view key, std::string_view value);

}  // namespace quellmar::core
