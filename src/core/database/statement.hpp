// A prepared SQLite statement with parameter binding and column access by
// position or name. Every value reaches SQL as a bound parameter; SQL text
// never carries data.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace quellmar::core {

// One SQL value. BLOB columns do not occur in the schema; they read as text.
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

class Statement {
public:
    // opens_transaction: the statement changes data, so its first step opens
    // a deferred transaction when none is open.
    Statement(sqlite3* db, std::string_view sql, bool opens_transaction);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1, as in SQLite.
    Statement& bind(int index, std::nullptr_t);
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view value);
    Statement& bind(int index, const Value& value);
    template <std::integral T>
    Statement& bind(int index, T value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
    Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    // A column value of another statement, copied with its storage class.
    Statement& bind_raw(int index, sqlite3_value* value);

    template <typename... Args>
    Statement& bind_all(const Args&... args) {
        int index = 0;
        (bind(++index, args), ...);
        return *this;
    }

    // Runs to the next row: true when a row is ready, false when done.
    bool step();
    // Steps through to the end, discarding rows.
    void run();
    // Ready to run again with new parameters.
    void reset();

    int column_count() const;
    std::string column_name(int column) const;
    int column_index(std::string_view name) const;  // fails for an unknown name
    bool is_null(int column) const;
    std::string text(int column) const;             // NULL reads as ""
    std::int64_t integer(int column) const;         // NULL reads as 0
    Value value(int column) const;
    sqlite3_value* raw_value(int column) const;
    std::string text(std::string_view name) const { return text(column_index(name)); }
    std::int64_t integer(std::string_view name) const { return integer(column_index(name)); }
    Value value(std::string_view name) const { return value(column_index(name)); }

private:
    void check_bind(int result_code);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
    bool opens_transaction_ = false;
    bool started_ = false;
};

// True when the statement's first keyword is INSERT, UPDATE, DELETE or
// REPLACE: the statements that open a deferred transaction.
bool is_data_change(std::string_view sql);

// The name as an SQL identifier: in double quotes, inner quotes doubled.
std::string quote_identifier(std::string_view name);

}  // namespace quellmar::core
