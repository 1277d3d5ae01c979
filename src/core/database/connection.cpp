// Opening connections with the program's pragmas, and the scope rule that
// ends every connection's transaction.
#include "core/database/connection.hpp"

#include "core/database/database_error.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

namespace quellmar::core {

namespace {

void exec_or_throw(sqlite3* db, const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK) throw_database_error(db, rc);
}

std::string utf8_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Every operation opens a fresh connection, so what SQLite sets up per
// connection is paid on every call. Its default bulk allocation of 20 page
// cache slots per pager is touched page by page and handed back to the
// system at close: that alone cost more than the whole check of a current
// file. Without it pages are allocated as they are used. Memory statistics,
// which nothing here reads, take a global mutex on every allocation.
// Process-wide settings, possible only before SQLite's first use; if another
// part got there first they are simply left as they are.
void configure_sqlite_once() {
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
}

sqlite3* open_handle(const std::filesystem::path& path, int flags) {
    configure_sqlite_once();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(utf8_path(path).c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        const int code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        throw DatabaseError(message, code);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
    return db;
}

bool equals_ignoring_case(std::string_view left, std::string_view right) {
    return std::ranges::equal(left, right, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace

ClosingConnection::ClosingConnection(sqlite3* handle)
    : db_(handle), exceptions_at_open_(std::uncaught_exceptions()) {}

ClosingConnection::ClosingConnection(ClosingConnection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), exceptions_at_open_(other.exceptions_at_open_) {}

ClosingConnection::~ClosingConnection() noexcept(false) {
    if (db_ == nullptr) return;
    if (sqlite3_get_autocommit(db_) == 0) {
        if (std::uncaught_exceptions() > exceptions_at_open_) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        } else if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            DatabaseError failure(sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            close_now();
            throw failure;
        }
    }
    close_now();
}

void ClosingConnection::close_now() noexcept {
    // close_v2 also succeeds while a statement is still alive; the handle
    // then goes when that statement is finalised.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

Statement ClosingConnection::prepare(std::string_view sql) { return Statement(db_, sql, is_data_change(sql)); }

void ClosingConnection::execute_script(std::string_view sql) {
    if (in_transaction()) exec_or_throw(db_, "COMMIT");
    exec_or_throw(db_, std::string(sql).c_str());
}

void ClosingConnection::begin_immediate() {
    if (!in_transaction()) exec_or_throw(db_, "BEGIN IMMEDIATE");
}

bool ClosingConnection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::vector<std::string> ClosingConnection::column_names(std::string_view table) {
    Statement statement = prepare("PRAGMA table_info(" + quote_identifier(table) + ")");
    std::vector<std::string> names;
    while (statement.step()) names.push_back(statement.text("name"));
    return names;
}

ClosingConnection connect_db(const std::filesystem::path& path) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    ClosingConnection connection(open_handle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX));
    std::string mode;
    try {
        mode = connection.query_text("PRAGMA journal_mode=DELETE").value_or("");
    } catch (const DatabaseError& error) {
        // Leaving WAL needs the file to itself and does not wait for it; a
        // file another connection holds in WAL mode is reported by its mode.
        if ((error.sqlite_code() & 0xFF) != SQLITE_BUSY) throw;
        mode = connection.query_text("PRAGMA journal_mode").value_or("");
        if (equals_ignoring_case(mode, "delete")) throw;
    }
    if (!equals_ignoring_case(mode, "delete")) {
        throw DatabaseError("SQLite-Journalmodus ist unerwartet: " + mode, SQLITE_ERROR);
    }
    exec_or_throw(connection.handle(), "PRAGMA synchronous=FULL");
    exec_or_throw(connection.handle(), "PRAGMA foreign_keys=ON");
    exec_or_throw(connection.handle(), "PRAGMA busy_timeout=20000");
    return connection;
}

ClosingConnection open_existing_database(const std::filesystem::path& path) {
    return ClosingConnection(open_handle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX));
}

}  // namespace quellmar::core
