// The initialisation. It runs before nearly every data operation, so a file
// whose schema is current is recognised in a few reads and left untouched:
// no write lock, no journal, no flush. Anything else takes the full path.
#include "core/database/initialize.hpp"

#include "core/database/journey_key.hpp"
#include "core/database/schema.hpp"
#include "core/database/schema_meta.hpp"
#include "core/vocabulary/harbors.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace quellmar::core {

namespace {

// Every table and index of the schema, by type and name.
bool schema_objects_present(ClosingConnection& connection) {
    // Copies of the expected names are struck off as sqlite_master lists them, and anything left
    // over is missing. Views, triggers and unlisted objects are ignored.
    std::vector<std::string_view> tables(SCHEMA_TABLES.begin(), SCHEMA_TABLES.end());
    std::vector<std::string_view> indexes(SCHEMA_INDEXES.begin(), SCHEMA_INDEXES.end());
    Statement objects = connection.prepare("SELECT type, name FROM sqlite_master");
    while (objects.step()) {
        const std::string type = objects.text(0);
        if (type == "table") std::erase(tables, objects.text(1));
        if (type == "index") std::erase(indexes, objects.text(1));
    }
    return tables.empty() && indexes.empty();
}

bool added_columns_present(ClosingConnection& connection) {
    std::string_view table;
    std::vector<std::string> columns;
    for (const AddedColumn& added : ADDED_COLUMNS) {
        if (added.table != table) {
            table = added.table;
            columns = connection.column_names(table);
        }
        if (std::ranges::find(columns, added.column) == columns.end()) return false;
    }
    return true;
}

bool harbor_names_are_normal(ClosingConnection& connection) {
    // Few distinct names fill many rows: each is normalised once.
    std::vector<std::string> normal;
    // Both harbor columns of every journey are checked. The first name normalize_port would change
    // ends the scan with false.
    Statement journeys = connection.prepare("SELECT origin_name, destination_name FROM booking_journeys");
    while (journeys.step()) {
        for (int column = 0; column < 2; ++column) {
            const std::string name = journeys.text(column);
            if (std::ranges::find(normal, name) != normal.end()) continue;
            if (normalize_port(name) != name) return false;
            normal.push_back(name);
        }
    }
    return true;
}

bool schema_checks_pass(ClosingConnection& connection) {
    // && stops at the first failing check, and this order puts the full scan of booking_journeys
    // last.
    return schema_objects_present(connection) && added_columns_present(connection) &&
           read_schema_value(connection, "schema_version") == SCHEMA_VERSION &&
           harbor_names_are_normal(connection);
}

// True when the file has every table, index and added column, schema_version
// "7" and no harbor name the repair would change: nothing to write. Read in
// one transaction: one snapshot, one shared lock.
bool schema_is_current(ClosingConnection& connection) {
    // A plain BEGIN fails if a transaction is already open. If a check throws, COMMIT is skipped
    // and the read transaction is rolled back as the connection's scope unwinds.
    connection.execute("BEGIN");
    const bool current = schema_checks_pass(connection);
    connection.execute("COMMIT");
    return current;
}

}  // namespace

void ensure_column(ClosingConnection& connection, std::string_view table, std::string_view column,
                   std::string_view definition) {
    const std::vector<std::string> names = connection.column_names(table);
    // When the column is present, nothing is written. A missing table gives no names, so the ALTER
    // runs and SQLite's error is thrown.
    if (std::ranges::find(names, column) != names.end()) return;
    connection.execute("ALTER TABLE " + quote_identifier(table) + " ADD COLUMN " + quote_identifier(column) + " " +
                       std::string(definition));
}

void repair_booking_port_names(ClosingConnection& connection) {
    // The write lock is taken before the scan, so the planned renames and merges rest on a state
    // no other writer can change until the scope commits.
    connection.begin_immediate();

    struct Renamed {
        std::int64_t id;
        std::string key;
        std::string origin;
        std::string destination;
    };
    std::vector<Renamed> renamed;
    {
        Statement journeys = connection.prepare(
            "SELECT id, booking_number, departure_date, departure_time, origin_name, destination_name "
            "FROM booking_journeys ORDER BY id");
        while (journeys.step()) {
            const std::string origin = journeys.text(4);
            const std::string destination = journeys.text(5);
            std::string new_origin = normalize_port(origin);
            std::string new_destination = normalize_port(destination);
            if (new_origin == origin && new_destination == destination) continue;
            // Only the harbor names change in the key; booking number, date and time are kept. Two
            // journeys that differed only in an old spelling therefore now share a key.
            std::string key = journey_key(journeys.text(1), journeys.text(2), journeys.text(3), new_origin,
                                          new_destination);
            renamed.push_back({journeys.integer(0), std::move(key), std::move(new_origin), std::move(new_destination)});
        }
    }

    // Journeys are handled in id order, and one whose corrected key another row already has is
    // merged into that row. Example: if 3 and 8 both correct to one key, 3 is renamed first
    // because no row has the key yet, then 8 finds 3 and is merged into it.
    Statement find_other = connection.prepare("SELECT id FROM booking_journeys WHERE journey_key = ? AND id <> ?");
    Statement copy_sources = connection.prepare(
        "INSERT INTO booking_sources (journey_id, source_type, source_ref, source_label, imported_at) "
        "SELECT ?, source_type, source_ref, source_label, imported_at FROM booking_sources "
        "WHERE journey_id = ? ORDER BY id "
        "ON CONFLICT (journey_id, source_type, source_ref) "
        "DO UPDATE SET source_label = excluded.source_label, imported_at = excluded.imported_at");
    // The flags are read from the row at merge time: an earlier merge in
    // this loop may have raised them.
    Statement raise_flags = connection.prepare(
        "UPDATE booking_journeys SET "
        "active = MAX(active, (SELECT active FROM booking_journeys WHERE id = ?1)), "
        "is_return = MAX(is_return, (SELECT is_return FROM booking_journeys WHERE id = ?1)) "
        "WHERE id = ?2");
    Statement remove = connection.prepare("DELETE FROM booking_journeys WHERE id = ?");
    Statement rename = connection.prepare(
        "UPDATE booking_journeys SET journey_key = ?, origin_name = ?, destination_name = ? WHERE id = ?");

    for (const Renamed& journey : renamed) {
        find_other.reset();
        find_other.bind_all(journey.key, journey.id);
        if (find_other.step()) {
            const std::int64_t other = find_other.integer(0);
            // Reset before writing, so the finished lookup no longer holds a read on
            // booking_journeys while its rows change.
            find_other.reset();
            copy_sources.reset();
            // Sources move to the surviving row. Where the survivor already has a source with the
            // same type and reference, that source only takes the merged journey's label and
            // import time.
            copy_sources.bind_all(other, journey.id).run();
            raise_flags.reset();
            // ?1 is the journey merged away and ?2 the survivor. Example: active 0 on the survivor
            // and 1 on the merged row gives 1.
            raise_flags.bind_all(journey.id, other).run();
            remove.reset();
            remove.bind_all(journey.id).run();  // its own sources go with it (ON DELETE CASCADE)
        } else {
            find_other.reset();
            rename.reset();
            rename.bind_all(journey.key, journey.origin, journey.destination, journey.id).run();
        }
    }
}

void initialize_database(const std::filesystem::path& path) {
    ClosingConnection connection = connect_db(path);
    initialize_database(connection);
}

void initialize_database(ClosingConnection& connection) {
    // A current file returns after reads alone; every step below writes.
    if (schema_is_current(connection)) return;
    // execute_script commits any open transaction first, so each schema statement takes effect on
    // its own.
    connection.execute_script(SCHEMA_SCRIPT);
    for (const AddedColumn& added : ADDED_COLUMNS) {
        ensure_column(connection, added.table, added.column, added.definition);
    }
    repair_booking_port_names(connection);
    // Written last: if any earlier step throws, the stored version stays as it was and the next
    // run repeats the whole path.
    write_schema_value(connection, "schema_version", SCHEMA_VERSION);
}

}  // namespace quellmar::core
