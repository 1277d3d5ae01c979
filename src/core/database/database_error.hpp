// The one error type of the database layer: SQLite's own message (or our
// German sentence about the journal mode) with SQLite's result code, so a
// caller can tell a busy file from a damaged one.
#pragma once

#include "frame/errors.hpp"

#include <source_location>
#include <string>

struct sqlite3;

namespace quellmar::core {

class DatabaseError : public Error {
public:
    DatabaseError(const std::string& message, int sqlite_code,
                  std::source_location where = std::source_location::current())
        : Error(message, where), sqlite_code_(sqlite_code) {}

    const char* kind() const noexcept override { return "DatabaseError"; }
    // SQLite's extended result code (SQLITE_BUSY, SQLITE_CORRUPT, ...).
    int sqlite_code() const noexcept { return sqlite_code_; }

private:
    int sqlite_code_;
};

// Throws the connection's last error with SQLite's text.
[[noreturn]] void throw_database_error(sqlite3* db, int result_code);

}  // namespace quellmar::core
