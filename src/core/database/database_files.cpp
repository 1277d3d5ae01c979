// Resolves the database file names against the current data root.
#include "core/database/database_files.hpp"

#include "frame/locations.hpp"

namespace quellmar::core {

// Each function calls data_root anew, so a root changed at run time applies to the next path
// built.
std::filesystem::path database_dir() { return frame::data_root() / DATA_DIR_NAME; }
std::filesystem::path explorer_db_path() { return database_dir() / EXPLORER_DB_FILE_NAME; }
std::filesystem::path reservation_db_path() { return database_dir() / RESERVATION_DB_FILE_NAME; }
std::filesystem::path legacy_db_path() { return database_dir() / LEGACY_DB_FILE_NAME; }
std::filesystem::path db_backup_dir() { return database_dir() / DB_BACKUP_DIR_NAME; }
// The generic default is the explorer file, so both functions name the same path.
std::filesystem::path db_path() { return explorer_db_path(); }

}  // namespace quellmar::core
