// Consistent copies of one database file, and restoring from such a copy
// after saving the current state. Only database content goes into a backup.
#pragma once

#include "core/database/connection.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quellmar::core {

// Every run of characters other than A-Z, a-z, 0-9, "_" and "-" becomes one
// "-", then "-" is stripped at both ends; "database" when nothing is left.
std::string clean_backup_label(std::string_view label);

// "<cleaned label>-YYYYMMDD-HHMMSS.sqlite3" in local time.
std::string backup_file_name(std::string_view label, std::chrono::system_clock::time_point when);

// Initialises the file, then copies it into the backup folder (default
// DB_BACKUP_DIR); gives the backup's path. A file of the same name is replaced.
std::filesystem::path backup_database(const std::filesystem::path& path, std::string_view label,
                                      const std::optional<std::filesystem::path>& backup_dir = std::nullopt);
// The same at a given time, which names the file.
std::filesystem::path backup_database(const std::filesystem::path& path, std::string_view label,
                                      const std::optional<std::filesystem::path>& backup_dir,
                                      std::chrono::system_clock::time_point when);

// Saves the target with the label "<target stem>-vor-wiederherstellung",
// replaces it by the source and brings it to the current schema. Gives the
// safety backup's path. A missing source fails with its path as the text.
std::filesystem::path restore_database(const std::filesystem::path& source_path,
                                       const std::filesystem::path& target_path);

// SQLite's online backup of the whole database, all pages in one step.
void copy_database(ClosingConnection& source, ClosingConnection& destination);

}  // namespace quellmar::core
