// ClosingConnection binds one SQLite connection to one scope: leaving the
// scope normally commits, leaving it by an exception rolls back, and the
// connection is closed either way so no operation leaves a file handle open.
#pragma once

#include "core/database/database_files.hpp"
#include "core/database/statement.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace quellmar::core {

inline constexpr int BUSY_TIMEOUT_MS = 20000;

class ClosingConnection {
public:
    // Takes ownership of an open handle.
    explicit ClosingConnection(sqlite3* handle);
    // Commits (or, while an exception unwinds, rolls back), then closes. A
    // failing commit is rolled back and thrown: it is the scope's failure.
    ~ClosingConnection() noexcept(false);
    ClosingConnection(ClosingConnection&& other) noexcept;
    ClosingConnection& operator=(ClosingConnection&&) = delete;
    ClosingConnection(const ClosingConnection&) = delete;
    ClosingConnection& operator=(const ClosingConnection&) = delete;

    Statement prepare(std::string_view sql);

    // Runs one statement with the given parameters, discarding rows.
    template <typename... Args>
    void execute(std::string_view sql, const Args&... args) {
        Statement statement = prepare(sql);
        statement.bind_all(args...);
        statement.run();
    }

    // The first column of the first row, none when there is no row.
    template <typename... Args>
    std::optional<std::string> query_text(std::string_view sql, const Args&... args) {
        Statement statement = prepare(sql);
        statement.bind_all(args...);
        if (!statement.step()) return std::nullopt;
        return statement.text(0);
    }

    template <typename... Args>
    std::int64_t query_integer(std::string_view sql, const Args&... args) {
        Statement statement = prepare(sql);
        statement.bind_all(args...);
        return statement.step() ? statement.integer(0) : 0;
    }

    // Commits an open transaction, then runs the statements one by one
    // outside any transaction, each taking effect at once.
    void execute_script(std::string_view sql);

    // Starts the scope's transaction with BEGIN IMMEDIATE, taking the write
    // lock before the first read: for read-then-write work, so two writers
    // cannot both act on the same old state. Nothing happens when a
    // transaction is open already.
    void begin_immediate();

    bool in_transaction() const;

    // Column names of a table in table order; empty when the table is missing.
    std::vector<std::string> column_names(std::string_view table);

    sqlite3* handle() const { return db_; }

private:
    void close_now() noexcept;

    sqlite3* db_ = nullptr;
    int exceptions_at_open_ = 0;
};

// Opens the file (creating it and its folder) with a busy time-out of 20 s,
// journal mode DELETE (checked), synchronous FULL and foreign keys on.
ClosingConnection connect_db(const std::filesystem::path& path = db_path());

// The file opened as it is: no folder or file created, no pragma changed.
// For looking at a file that connect_db or the initialisation refuses.
ClosingConnection open_existing_database(const std::filesystem::path& path);

}  // namespace quellmar::core
