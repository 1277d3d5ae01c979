// Reading and writing schema_meta facts, on their own or in a caller's scope.
#include "core/database/schema_meta.hpp"

#include "core/database/initialize.hpp"

namespace quellmar::core {

// An absent key and a stored empty value both give "", so callers cannot tell the two apart.
std::string read_schema_value(ClosingConnection& connection, std::string_view key) {
    return connection.query_text("SELECT value FROM schema_meta WHERE key = ?", key).value_or("");
}

// The upsert on the key's primary key inserts on the first write and overwrites later, so each key
// keeps exactly one row.
void write_schema_value(ClosingConnection& connection, std::string_view key, std::string_view value) {
    connection.execute(
        "INSERT INTO schema_meta (key, value) VALUES (?, ?) "
        "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
        key, value);
}

// Initialising first makes sure schema_meta exists before the read. The connection lasts only for
// this call.
std::string schema_value(std::string_view key, const std::filesystem::path& path) {
    initialize_database(path);
    ClosingConnection connection = connect_db(path);
    return read_schema_value(connection, key);
}

void set_schema_value(std::string_view key, std::string_view value, const std::filesystem::path& path) {
    initialize_database(path);
    ClosingConnection connection = connect_db(path);
    write_schema_value(connection, key, value);
}

}  // namespace quellmar::core
