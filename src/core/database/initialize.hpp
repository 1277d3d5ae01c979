// Creating and extending a database file's schema, run at the start of most
// data operations. On a file that is already current it only reads.
#pragma once

#include "core/database/connection.hpp"
#include "core/database/database_files.hpp"

#include <filesystem>
#include <string_view>

namespace quellmar::core {

// Schema script, missing columns, harbor-name repair and schema_version "7".
void initialize_database(const std::filesystem::path& path = db_path());

// The same on a connection the caller goes on using for its operation, which
// saves opening a second one; no transaction may be open.
void initialize_database(ClosingConnection& connection);

// Adds the column unless the table has it; takes effect at once.
void ensure_column(ClosingConnection& connection, std::string_view table, std::string_view column,
                   std::string_view definition);

// Rewrites stored journeys whose harbor names are in an old or damaged form,
// merging a journey into the one that already carries its corrected key.
// Starts the scope's transaction with BEGIN IMMEDIATE.
void repair_booking_port_names(ClosingConnection& connection);

}  // namespace quellmar::core
