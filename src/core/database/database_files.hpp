// The database files below the data root's "data" folder. They are functions
// rather than fixed paths because the data root is only known at run time
// (and tests move it with QUELLMAR_DATA_ROOT).
#pragma once

#include <filesystem>
#include <string_view>

namespace quellmar::core {

inline constexpr std::string_view DATA_DIR_NAME = "data";
inline constexpr std::string_view EXPLORER_DB_FILE_NAME = "fahrplaene.sqlite3";
inline constexpr std::string_view RESERVATION_DB_FILE_NAME = "reservierer.sqlite3";
inline constexpr std::string_view LEGACY_DB_FILE_NAME = "tidolin.sqlite3";
inline constexpr std::string_view DB_BACKUP_DIR_NAME = "backups";

std::filesystem::path database_dir();  // the folder "data" below the data root
std::filesystem::path explorer_db_path();     // EXPLORER_DB_PATH, the timetable database
std::filesystem::path reservation_db_path();  // RESERVATION_DB_PATH
std::filesystem::path legacy_db_path();       // LEGACY_DB_PATH, only read by the split
std::filesystem::path db_backup_dir();        // DB_BACKUP_DIR
// DB_PATH, the default file of the generic operations: the timetable database.
std::filesystem::path db_path();

}  // namespace quellmar::core
