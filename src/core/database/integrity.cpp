// Status and integrity of a database file. The integrity check must answer
// most when the file is in trouble, so its fallback reports rather than fails.
#include "core/database/integrity.hpp"

#include "core/database/connection.hpp"
#include "core/database/database_error.hpp"
#include "core/database/initialize.hpp"

#include <algorithm>
#include <cctype>

namespace quellmar::core {

namespace {

// Only the input is lowered, because the literal is already lower case. ranges::equal also
// compares lengths, so "DELETE" passes while "deleted" or an empty mode does not.
bool is_delete_mode(std::string_view mode) {
    return std::ranges::equal(mode, std::string_view("delete"), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

// Keeps one copy of each message, so the same SQLite error from several checks, or repeated by the
// fallback, appears once.
void add_line(std::vector<std::string>& lines, const std::string& line) {
    if (std::ranges::find(lines, line) == lines.end()) lines.push_back(line);
}

// The three checks, in order. With tolerate_failures, a check that SQLite
// refuses adds its message to the integrity lines instead of failing.
DatabaseIntegrity run_checks(ClosingConnection& connection, bool tolerate_failures) {
    DatabaseIntegrity result;
    // Each check has its own try, so with tolerate_failures a refused check does not stop the ones
    // after it.
    try {
        Statement check = connection.prepare("PRAGMA integrity_check");
        while (check.step()) result.integrity.push_back(check.text(0));
    } catch (const DatabaseError& error) {
        if (!tolerate_failures) throw;
        add_line(result.integrity, error.what());
    }
    try {
        Statement check = connection.prepare("PRAGMA foreign_key_check");
        while (check.step()) {
            ForeignKeyError row;
            row.table = check.text(0);
            // foreign_key_check's columns are table, rowid, parent table and key index. The rowid
            // is null for a table without one, and row_id then stays empty.
            if (!check.is_null(1)) row.row_id = check.integer(1);
            row.parent = check.text(2);
            row.foreign_key = check.integer(3);
            result.foreign_key_errors.push_back(std::move(row));
        }
    } catch (const DatabaseError& error) {
        if (!tolerate_failures) throw;
        add_line(result.integrity, error.what());
    }
    try {
        result.journal_mode = connection.query_text("PRAGMA journal_mode").value_or("");
    } catch (const DatabaseError& error) {
        if (!tolerate_failures) throw;
        add_line(result.integrity, error.what());
    }
    // integrity_check reports a single "ok" row when it finds nothing. Any added failure message
    // makes a second line, so ok turns false.
    result.ok = result.integrity.size() == 1 && result.integrity.front() == "ok" &&
                result.foreign_key_errors.empty() && is_delete_mode(result.journal_mode);
    return result;
}

}  // namespace

DatabaseStatus database_status(const std::filesystem::path& path) {
    // Initialises first, so the counted tables exist even on a new file.
    initialize_database(path);
    ClosingConnection connection = connect_db(path);
    DatabaseStatus status;
    status.database = path.string();
    status.journal_mode = connection.query_text("PRAGMA journal_mode").value_or("");
    status.sailings = connection.query_integer("SELECT count(*) FROM sailings");
    status.coverage = connection.query_integer("SELECT count(*) FROM timetable_coverage");
    status.active_booked_journeys = connection.query_integer("SELECT count(*) FROM booking_journeys WHERE active = 1");
    status.active_availability_watches =
        connection.query_integer("SELECT count(*) FROM availability_watches WHERE active = 1");
    // MAX over no import runs is NULL, and COALESCE turns it into an empty string.
    status.last_import = connection.query_text("SELECT COALESCE(MAX(finished_at), '') FROM import_runs").value_or("");
    return status;
}

DatabaseIntegrity database_integrity(const std::filesystem::path& path) {
    std::string failure;
    try {
        initialize_database(path);
        ClosingConnection connection = connect_db(path);
        // These are the strict checks: any DatabaseError from initialising, opening or checking
        // moves on to the fallback, while other exceptions pass through.
        return run_checks(connection, false);
    } catch (const DatabaseError& error) {
        failure = error.what();
    }
    // The fallback opens the file unchanged and without creating it; a file that cannot even be
    // opened throws from here.
    ClosingConnection connection = open_existing_database(path);
    DatabaseIntegrity result;
    // The reason for the fallback becomes the first line, ahead of the checks' own lines.
    result.integrity.push_back(failure);
    DatabaseIntegrity checked = run_checks(connection, true);
    for (const std::string& line : checked.integrity) add_line(result.integrity, line);
    result.foreign_key_errors = std::move(checked.foreign_key_errors);
    result.journal_mode = std::move(checked.journal_mode);
    // Always false here, even when the fallback checks pass, because the strict path failed.
    result.ok = false;
    return result;
}

// ordered_json keeps keys in insertion order, so the fields appear in the order they are written.
nlohmann::ordered_json to_json(const DatabaseStatus& status) {
    nlohmann::ordered_json object;
    object["database"] = status.database;
    object["journal_mode"] = status.journal_mode;
    object["sailings"] = status.sailings;
    object["coverage"] = status.coverage;
    object["active_booked_journeys"] = status.active_booked_journeys;
    object["active_availability_watches"] = status.active_availability_watches;
    object["last_import"] = status.last_import;
    return object;
}

nlohmann::ordered_json to_json(const DatabaseIntegrity& integrity) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const ForeignKeyError& row : integrity.foreign_key_errors) {
        // A missing rowid becomes JSON null; each error is a four-element array of table, rowid,
        // parent and key index.
        nlohmann::ordered_json row_id = nullptr;
        if (row.row_id) row_id = *row.row_id;
        rows.push_back(nlohmann::ordered_json::array({row.table, row_id, row.parent, row.foreign_key}));
    }
    nlohmann::ordered_json object;
    object["ok"] = integrity.ok;
    object["integrity"] = integrity.integrity;
    object["foreign_key_errors"] = std::move(rows);
    object["journal_mode"] = integrity.journal_mode;
    return object;
}

}  // namespace quellmar::core
