// Turns SQLite result codes into DatabaseError, keeping SQLite's text.
#include "core/database/database_error.hpp"

#include <sqlite3.h>

namespace quellmar::core {

void throw_database_error(sqlite3* db, int result_code) {
    const char* text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result_code);
    const int code = db != nullptr ? sqlite3_extended_errcode(db) : result_code;
    throw DatabaseError(text != nullptr ? text : sqlite3_errstr(result_code), code);
}

}  // namespace quellmar::core
