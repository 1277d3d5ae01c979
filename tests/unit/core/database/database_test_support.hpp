// Small helpers of the database tests: reading rows as texts, and looking at
// a file without the program's pragmas or initialisation touching it.
#pragma once

#include "core/database/connection.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar::core::testing {

using Rows = std::vector<std::vector<std::string>>;

// Every value as text, NULL as "NULL".
inline Rows query_rows(ClosingConnection& connection, std::string_view sql) {
    Statement statement = connection.prepare(sql);
    Rows rows;
    while (statement.step()) {
        std::vector<std::string> row;
        for (int column = 0; column < statement.column_count(); ++column) {
            row.push_back(statement.is_null(column) ? "NULL" : statement.text(column));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

inline Rows query_rows(const std::filesystem::path& file, std::string_view sql) {
    ClosingConnection connection = open_existing_database(file);
    return query_rows(connection, sql);
}

// Every row of every table, for comparing a file's content before and after.
inline Rows dump_rows(const std::filesystem::path& file) {
    ClosingConnection connection = open_existing_database(file);
    Rows dump;
    for (const std::vector<std::string>& table :
         query_rows(connection, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        for (std::vector<std::string>& row : query_rows(connection, "SELECT * FROM " + quote_identifier(table[0]))) {
            row.insert(row.begin(), table[0]);
            dump.push_back(std::move(row));
        }
    }
    return dump;
}

}  // namespace quellmar::core::testing
