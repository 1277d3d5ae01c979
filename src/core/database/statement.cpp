// The thin layer over sqlite3_stmt. It finalises in its destructor, so no
// statement outlives its scope and keeps the file locked.
#include "core/database/statement.hpp"

#include "core/database/database_error.hpp"

#include <sqlite3.h>

#include <array>
#include <cctype>
#include <utility>

namespace quellmar::core {

// Only the first statement in sql is prepared, and any tail is ignored. On failure the handle is
// finalised here, because no destructor runs when the constructor throws.
Statement::Statement(sqlite3* db, std::string_view sql, bool opens_transaction)
    : db_(db), opens_transaction_(opens_transaction) {
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        throw_database_error(db, rc);
    }
}

// Finalising a null handle is a no-op, which moved-from statements rely on.
Statement::~Statement() { sqlite3_finalize(statement_); }

// The source is left with null handles, so the statement is finalised exactly once.
Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      statement_(std::exchange(other.statement_, nullptr)),
      opens_transaction_(other.opens_transaction_),
      started_(other.started_) {}

// The object's own statement is finalised before it takes the other's. The self check keeps it
// from finalising the handle it would then hold.
Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        db_ = std::exchange(other.db_, nullptr);
        statement_ = std::exchange(other.statement_, nullptr);
        opens_transaction_ = other.opens_transaction_;
        started_ = other.started_;
    }
    return *this;
}

// Any bind failure, such as an index out of range, throws the connection's error.
void Statement::check_bind(int result_code) {
    if (result_code != SQLITE_OK) throw_database_error(db_, result_code);
}

Statement& Statement::bind(int index, std::nullptr_t) {
    check_bind(sqlite3_bind_null(statement_, index));
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    check_bind(sqlite3_bind_int64(statement_, index, value));
    return *this;
}

Statement& Statement::bind(int index, double value) {
    check_bind(sqlite3_bind_double(statement_, index, value));
    return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the text, so the view may end after bind. The explicit size
// means the view needs no terminating NUL.
Statement& Statement::bind(int index, std::string_view value) {
    check_bind(sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8));
    return *this;
}

// Forwards to the overload that matches the held alternative.
Statement& Statement::bind(int index, const Value& value) {
    std::visit([&](const auto& held) { bind(index, held); }, value);
    return *this;
}

// sqlite3_bind_value copies the value along with its storage class, so blobs and reals reach
// copy_rows' destination as stored.
Statement& Statement::bind_raw(int index, sqlite3_value* value) {
    check_bind(sqlite3_bind_value(statement_, index, value));
    return *this;
}

bool Statement::step() {
    // Like the rollback-journal habit of older programs: reads and pragmas
    // run without a transaction, the first change opens one for the scope.
    if (!started_ && opens_transaction_ && sqlite3_get_autocommit(db_) != 0) {
        // BEGIN is sent at most once per reset, and only for a statement built to open a
        // transaction. It is never sent while a transaction is already open.
        char* message = nullptr;
        const int rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, &message);
        sqlite3_free(message);
        if (rc != SQLITE_OK) throw_database_error(db_, rc);
    }
    // This is set even when no BEGIN was sent, so later steps skip the check until reset.
    started_ = true;
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The error belongs to this statement; reset so it does not hold a lock.
    const std::string message = sqlite3_errmsg(db_);
    const int code = sqlite3_extended_errcode(db_);
    sqlite3_reset(statement_);
    throw DatabaseError(message, code);
}

// Steps until SQLITE_DONE and discards any rows; errors are thrown from step.
void Statement::run() {
    while (step()) {
    }
}

// Clearing the bindings makes unbound parameters NULL on the next run. Setting started_ to false
// re-arms the transaction check.
void Statement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    started_ = false;
}

int Statement::column_count() const { return sqlite3_column_count(statement_); }

std::string Statement::column_name(int column) const {
    const char* name = sqlite3_column_name(statement_, column);
    return name != nullptr ? name : "";
}

// The search is linear and case-sensitive, and the first of duplicate names wins. An unknown name
// throws with SQLITE_RANGE.
int Statement::column_index(std::string_view name) const {
    const int count = column_count();
    for (int column = 0; column < count; ++column) {
        const char* candidate = sqlite3_column_name(statement_, column);
        if (candidate != nullptr && name == candidate) return column;
    }
    throw DatabaseError("no such column: " + std::string(name), SQLITE_RANGE);
}

bool Statement::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

// The length comes from sqlite3_column_bytes, read after the text pointer, so embedded NULs are
// kept. NULL gives "".
std::string Statement::text(int column) const {
    const auto* data = sqlite3_column_text(statement_, column);
    if (data == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(data),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

// A BLOB falls through to the default case and comes back as text.
Value Statement::value(int column) const {
    switch (sqlite3_column_type(statement_, column)) {
        case SQLITE_NULL: return nullptr;
        case SQLITE_INTEGER: return integer(column);
        case SQLITE_FLOAT: return sqlite3_column_double(statement_, column);
        default: return text(column);
    }
}

// The pointer stays valid only until the next step or reset of this statement.
sqlite3_value* Statement::raw_value(int column) const { return sqlite3_column_value(statement_, column); }

namespace {

// Skips blanks and SQL comments before the first keyword.
std::size_t skip_space_and_comments(std::string_view sql, std::size_t at) {
    // An unterminated comment runs to the end of the text.
    while (at < sql.size()) {
        const unsigned char c = static_cast<unsigned char>(sql[at]);
        if (std::isspace(c) != 0) {
            ++at;
        } else if (sql.substr(at, 2) == "--") {
            const std::size_t end = sql.find('\n', at);
            at = end == std::string_view::npos ? sql.size() : end + 1;
        } else if (sql.substr(at, 2) == "/*") {
            const std::size_t end = sql.find("*/", at + 2);
            at = end == std::string_view::npos ? sql.size() : end + 2;
        } else {
            break;
        }
    }
    return at;
}

}  // namespace

// Only the first keyword counts. "  -- note\n insert ..." is a change, while text that begins with
// WITH or SELECT is not.
bool is_data_change(std::string_view sql) {
    std::size_t at = skip_space_and_comments(sql, 0);
    std::string keyword;
    while (at < sql.size() && std::isalpha(static_cast<unsigned char>(sql[at])) != 0) {
        keyword.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(sql[at]))));
        ++at;
    }
    static constexpr std::array<std::string_view, 4> CHANGES{"INSERT", "UPDATE", "DELETE", "REPLACE"};
    for (const std::string_view change : CHANGES) {
        if (keyword == change) return true;
    }
    return false;
}

// Embedded quotes are doubled, so a"b becomes "a""b".
std::string quote_identifier(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

}  // namespace quellmar::core
