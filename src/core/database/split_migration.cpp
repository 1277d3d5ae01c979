// The split of the legacy combined file. Each destination file is filled in
// one transaction on its own connection, with its markers written inside
// that transaction: the markers and the rows are committed together or not at all.
#include "core/database/split_migration.hpp"

#include "core/database/initialize.hpp"
#include "core/database/integrity.hpp"
#include "core/database/schema_meta.hpp"
#include "core/vocabulary/harbors.hpp"
#include "frame/clock.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

namespace quellmar::core {

namespace {

// Keeps each IN list well below SQLite's limit of bound parameters.
constexpr std::size_t IDS_PER_COPY = 500;

// Builds one placeholder group, for example 3 gives "(?, ?, ?)". It serves both as an IN list and
// as the VALUES row of an insert.
std::string in_list(std::size_t count) {
    std::string text = "(";
    for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "?" : ", ?";
    return text + ")";
}

// A table that lacks any of the listed columns gives false. An absent table gives false too, since
// none of its columns are found.
bool has_columns(ClosingConnection& connection, std::string_view table,
                 std::initializer_list<std::string_view> columns) {
    const std::vector<std::string> names = connection.column_names(table);
    return std::ranges::all_of(columns, [&](std::string_view column) {
        return std::ranges::find(names, column) != names.end();
    });
}

// Journeys the operator's booking list reported, and only those whose row
// exists: an orphan source row of an old file must not break the split.
std::vector<std::int64_t> online_journey_ids(ClosingConnection& legacy) {
    std::vector<std::int64_t> ids;
    // When an old file lacks these columns, no journeys are copied instead of the query failing.
    if (!has_columns(legacy, "booking_sources", {"journey_id", "source_type"}) ||
        !has_columns(legacy, "booking_journeys", {"id"})) {
        return ids;
    }
    // DISTINCT is needed because one journey can have several online source rows with different
    // source_ref values. The ordering makes the slices ascend by id.
    Statement select = legacy.prepare(
        "SELECT DISTINCT journey_id FROM booking_sources WHERE source_type = ? "
        "AND journey_id IN (SELECT id FROM booking_journeys) ORDER BY journey_id");
    select.bind(1, ONLINE_SOURCE_TYPE);
    while (select.step()) ids.push_back(select.integer(0));
    return ids;
}

// Copies rows whose `column` is one of `ids`, in slices; `extra` is a
// further condition with its values.
void copy_rows_with_ids(ClosingConnection& source, ClosingConnection& destination, std::string_view table,
                        std::string_view column, const std::vector<std::int64_t>& ids, std::string_view extra = {},
                        const std::vector<Value>& extra_values = {}) {
    // For example, 1200 ids give slices starting at 0, 500 and 1000, with counts 500, 500 and 200.
    // An empty id list runs no query. The extra values are appended after the ids because the
    // extra condition's "?" come after the IN list in the WHERE text.
    for (std::size_t start = 0; start < ids.size(); start += IDS_PER_COPY) {
        const std::size_t count = std::min(IDS_PER_COPY, ids.size() - start);
        std::string where = quote_identifier(column) + " IN " + in_list(count);
        std::vector<Value> values(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                  ids.begin() + static_cast<std::ptrdiff_t>(start + count));
        if (!extra.empty()) {
            where += " AND " + std::string(extra);
            values.insert(values.end(), extra_values.begin(), extra_values.end());
        }
        copy_rows(source, destination, table, where, values);
    }
}

// All three timetable tables are copied whole. The result is the sum of rows read from all three.
// The marker is written last, on the same destination connection.
std::int64_t copy_timetable(ClosingConnection& legacy, const std::filesystem::path& path, const std::string& stamp) {
    ClosingConnection destination = connect_db(path);
    std::int64_t rows = 0;
    for (const std::string_view table : {"timetable_coverage", "sailings", "sailing_changes"}) {
        rows += copy_rows(legacy, destination, table);
    }
    write_schema_value(destination, "split_migrated_at", stamp);
    return rows;
}

// Returns the number of online journey ids found, not the number of rows copied.
std::int64_t copy_reservations(ClosingConnection& legacy, const std::filesystem::path& path, const std::string& stamp) {
    ClosingConnection destination = connect_db(path);
    const std::vector<std::int64_t> journeys = online_journey_ids(legacy);
    // Journeys are copied first, then only their online sources, so sources of other types stay in
    // the legacy file.
    copy_rows_with_ids(legacy, destination, "booking_journeys", "id", journeys);
    copy_rows_with_ids(legacy, destination, "booking_sources", "journey_id", journeys, "source_type = ?",
                       {std::string(ONLINE_SOURCE_TYPE)});
    // Import runs are filtered by the same source type, while watches and task runs are copied
    // whole.
    copy_rows(legacy, destination, "import_runs", "source_type = ?", {std::string(ONLINE_SOURCE_TYPE)});
    copy_rows(legacy, destination, "availability_watches");
    copy_rows(legacy, destination, "task_runs");

    // The timetables of exactly the booked days and directions.
    std::set<std::tuple<std::string, std::string, std::string>> days;
    {
        // This reads the destination, so only the journeys just copied decide which timetable rows
        // follow. A name that harbor_code_from_name maps to "" is skipped.
        Statement booked =
            destination.prepare("SELECT departure_date, origin_name, destination_name FROM booking_journeys");
        while (booked.step()) {
            std::string origin = harbor_code_from_name(booked.text(1));
            std::string arrival = harbor_code_from_name(booked.text(2));
            if (origin.empty() || arrival.empty()) continue;
            days.emplace(booked.text(0), std::move(origin), std::move(arrival));
        }
    }
    // The set copies each day and direction once, even when several journeys share it.
    for (const auto& [date, origin, arrival] : days) {
        for (const std::string_view table : {"timetable_coverage", "sailings", "sailing_changes"}) {
            copy_rows(legacy, destination, table, "travel_date = ? AND origin = ? AND destination = ?",
                      {date, origin, arrival});
        }
    }
    // Both markers are written after every row, on the connection that wrote the rows.
    write_schema_value(destination, "split_migrated_at", stamp);
    write_schema_value(destination, "database_role", "reservation");
    return static_cast<std::int64_t>(journeys.size());
}

}  // namespace

// Only columns present on both sides are copied, in the source's order. An older source without
// change_summary still copies, and the destination's default fills that column. A column found
// only in the source is left out.
std::int64_t copy_rows(ClosingConnection& source, ClosingConnection& destination, std::string_view table,
                       std::string_view where, const std::vector<Value>& values) {
    const std::vector<std::string> wanted = destination.column_names(table);
    std::vector<std::string> columns;
    for (std::string& name : source.column_names(table)) {
        if (std::ranges::find(wanted, name) != wanted.end()) columns.push_back(std::move(name));
    }
    if (columns.empty()) return 0;

    std::string column_list;
    for (const std::string& name : columns) {
        if (!column_list.empty()) column_list += ", ";
        column_list += quote_identifier(name);
    }
    std::string select_sql = "SELECT " + column_list + " FROM " + quote_identifier(table);
    if (!where.empty()) select_sql += " WHERE " + std::string(where);
    Statement select = source.prepare(select_sql);
    for (std::size_t i = 0; i < values.size(); ++i) select.bind(static_cast<int>(i + 1), values[i]);

    // With OR REPLACE, a row that collides on its primary key or a UNIQUE constraint replaces the
    // destination's existing row.
    const std::string insert_sql = "INSERT OR REPLACE INTO " + quote_identifier(table) + " (" + column_list +
                                   ") VALUES " + in_list(columns.size());
    std::optional<Statement> insert;
    std::int64_t rows = 0;
    const int width = static_cast<int>(columns.size());
    while (select.step()) {
        // The insert is prepared only when the first row arrives. Resetting it before each row
        // clears the previous bindings and step state.
        if (!insert) insert.emplace(destination.prepare(insert_sql));
        insert->reset();
        // Values go over as SQLite holds them, with their storage class.
        for (int column = 0; column < width; ++column) insert->bind_raw(column + 1, select.raw_value(column));
        insert->run();
        ++rows;
    }
    return rows;
}

// There are three cases. With no legacy file, both files are only initialised. If either new file
// exists, no copy is made and the current counts are reported. Otherwise the legacy rows are
// copied.
SplitResult migrate_split_databases(const std::filesystem::path& legacy_path) {
    const std::filesystem::path timetable = explorer_db_path();
    const std::filesystem::path reservation = reservation_db_path();
    if (!std::filesystem::is_regular_file(legacy_path)) {
        initialize_database(timetable);
        initialize_database(reservation);
        return {.legacy = false, .timetable_rows = 0, .online_journeys = 0};
    }
    // One new file on its own is enough to skip the split. The counts come from the timetable's
    // sailings status and the reservation's journey count.
    if (std::filesystem::exists(timetable) || std::filesystem::exists(reservation)) {
        initialize_database(timetable);
        initialize_database(reservation);
        std::int64_t journeys = 0;
        {
            ClosingConnection connection = connect_db(reservation);
            journeys = connection.query_integer("SELECT count(*) FROM booking_journeys");
        }
        return {.legacy = true,
                .already_split = true,
                .timetable_rows = database_status(timetable).sailings,
                .online_journeys = journeys};
    }

    // Both files are initialised before copying because copy_rows reads the destination's column
    // names. A missing table there means nothing is copied. One stamp marks both files.
    initialize_database(timetable);
    initialize_database(reservation);
    const std::string stamp = frame::now_iso();
    ClosingConnection legacy = connect_db(legacy_path);
    const std::int64_t timetable_rows = copy_timetable(legacy, timetable, stamp);
    const std::int64_t online_journeys = copy_reservations(legacy, reservation, stamp);
    {
        ClosingConnection connection = connect_db(timetable);
        // The explorer role is written on a fresh connection, after copy_timetable's connection
        // has left scope.
        write_schema_value(connection, "database_role", "explorer");
    }
    return {.legacy = true, .already_split = false, .timetable_rows = timetable_rows, .online_journeys = online_journeys};
}

// When either file exists, both files are initialised again and both roles are rewritten at every
// start.
SplitResult initialize_project_databases() {
    const std::filesystem::path timetable = explorer_db_path();
    const std::filesystem::path reservation = reservation_db_path();
    if (!std::filesystem::exists(timetable) && !std::filesystem::exists(reservation)) {
        return migrate_split_databases();
    }
    initialize_database(timetable);
    initialize_database(reservation);
    set_schema_value("database_role", "explorer", timetable);
    set_schema_value("database_role", "reservation", reservation);
    return {.already_split = true};
}

// Only engaged fields become keys, so the early return of initialize_project_databases gives
// {"already_split": true}. The no-legacy case gives legacy false with two zero counts.
nlohmann::ordered_json to_json(const SplitResult& result) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    if (result.legacy) object["legacy"] = *result.legacy;
    if (result.already_split) object["already_split"] = *result.already_split;
    if (result.timetable_rows) object["timetable_rows"] = *result.timetable_rows;
    if (result.online_journeys) object["online_journeys"] = *result.online_journeys;
    return object;
}

}  // namespace quellmar::core
