// The explorer's read-only views of the timetable database. Every filter
// value reaches SQL as a bound parameter, the search text included.
#include "core/explorer/timetable_queries.hpp"

#include "core/database/connection.hpp"
#include "core/database/initialize.hpp"
#include "frame/utf8.hpp"

#include <algorithm>
#include <string>

namespace quellmar::core {

namespace {

// Absent values become JSON null rather than an empty string, so a status without coverage shows
// null for first_day, last_day and latest_fetch.
nlohmann::ordered_json text_or_null(const std::optional<std::string>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::vector<StoredSailing> query_sailings(const SailingQuery& query, const std::filesystem::path& db) {
    mark_departed_sailings(db);

    // "1 = 1" lets every later condition start with " AND " however many filters are present; with
    // none, every row is selected in the given order.
    std::string sql = "SELECT " + std::string(SAILING_COLUMNS) + " FROM sailings WHERE 1 = 1";
    std::vector<Value> parameters;
    // Appending the condition and pushing its value in one step keeps the placeholders and the
    // parameter list in the same order, which the binding loop below relies on.
    const auto add = [&](std::string_view condition, std::string value) {
        sql += " AND ";
        sql += condition;
        parameters.emplace_back(std::move(value));
    };
    if (query.from_day) add("travel_date >= ?", *query.from_day);
    if (query.to_day) add("travel_date <= ?", *query.to_day);
    if (!query.origin.empty()) add("origin = ?", query.origin);
    if (!query.destination.empty()) add("destination = ?", query.destination);
    if (!query.status_code.empty()) add("status_code = ?", query.status_code);
    // Trimming first means blank search text adds no condition. The pattern wraps the text in %,
    // e.g. "F29" becomes "%F29%", and is pushed four times, once per LIKE placeholder.
    const std::string text = frame::trim_unicode(query.search_text);
    if (!text.empty()) {
        const std::string pattern = "%" + text + "%";
        sql += " AND (vessel_name LIKE ? OR voyage_number LIKE ? OR status LIKE ? OR source LIKE ?)";
        for (int i = 0; i < 4; ++i) parameters.emplace_back(pattern);
    }
    if (query.changes_only) sql += " AND last_changed_at <> ''";
    sql += " ORDER BY travel_date, origin, destination, departure_time, id";
    // The limit is bound, not spliced into the text; values below 1 are raised to 1, so a limit of
    // 0 or -5 still returns at most one row.
    if (query.limit) {
        sql += " LIMIT ?";
        parameters.emplace_back(std::max<std::int64_t>(1, *query.limit));
    }

    ClosingConnection connection = connect_db(db);
    Statement statement = connection.prepare(sql);
    // Placeholders are numbered from 1, hence i + 1 for the i-th collected value.
    for (std::size_t i = 0; i < parameters.size(); ++i) statement.bind(static_cast<int>(i) + 1, parameters[i]);
    std::vector<StoredSailing> sailings;
    while (statement.step()) sailings.push_back(read_sailing(statement));
    return sailings;
}

nlohmann::ordered_json to_json(const SailingChange& change) {
    nlohmann::ordered_json json;
    json["id"] = change.id;
    json["travel_date"] = change.travel_date;
    json["origin"] = change.origin;
    json["destination"] = change.destination;
    json["departure_time"] = change.departure_time;
    json["voyage_number"] = change.voyage_number;
    json["change_type"] = change.change_type;
    json["old_status_code"] = change.old_status_code;
    json["new_status_code"] = change.new_status_code;
    json["summary"] = change.summary;
    json["changed_at"] = change.changed_at;
    return json;
}

std::vector<SailingChange> get_sailing_changes(std::optional<std::int64_t> limit, const std::filesystem::path& db) {
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    std::string sql =
        "SELECT id, travel_date, origin, destination, departure_time, voyage_number, change_type, "
        "old_status_code, new_status_code, summary, changed_at FROM sailing_changes "
        "ORDER BY changed_at DESC, id DESC";
    // Without a limit, every change row is returned; with one, it is clamped to at least 1 as in
    // query_sailings.
    if (limit) sql += " LIMIT ?";
    Statement statement = connection.prepare(sql);
    if (limit) statement.bind(1, std::max<std::int64_t>(1, *limit));
    std::vector<SailingChange> changes;
    while (statement.step()) {
        // Columns are read by position in SELECT order, which matches SailingChange's field order
        // for the aggregate initialization.
        changes.push_back(SailingChange{statement.integer(0), statement.text(1), statement.text(2), statement.text(3),
                                        statement.text(4), statement.text(5), statement.text(6), statement.text(7),
                                        statement.text(8), statement.text(9), statement.text(10)});
    }
    return changes;
}

nlohmann::ordered_json to_json(const TimetableDatabaseStatus& status) {
    nlohmann::ordered_json json;
    json["sailings"] = status.sailings;
    json["coverage"] = status.coverage;
    json["first_day"] = text_or_null(status.first_day);
    json["last_day"] = text_or_null(status.last_day);
    json["latest_fetch"] = text_or_null(status.latest_fetch);
    return json;
}

TimetableDatabaseStatus timetable_database_status(const std::filesystem::path& db) {
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    // An aggregate without GROUP BY always yields exactly one row: on an empty coverage table
    // COUNT gives 0 and MIN/MAX give NULL. The sailing count comes from a scalar subquery, so both
    // tables are counted in one statement.
    Statement statement = connection.prepare(
        "SELECT (SELECT COUNT(*) FROM sailings), COUNT(*), MIN(travel_date), MAX(travel_date), MAX(fetched_at) "
        "FROM timetable_coverage");
    // The step result is not checked because the aggregate query always returns a row.
    statement.step();
    const auto optional_text = [&](int column) {
        // NULL columns become nullopt, which to_json later writes as null.
        return statement.is_null(column) ? std::nullopt : std::optional<std::string>(statement.text(column));
    };
    return TimetableDatabaseStatus{statement.integer(0), statement.integer(1), optional_text(2), optional_text(3),
                                   optional_text(4)};
}

std::set<std::string> coverage_dates_for_route(std::string_view origin, std::string_view destination,
                                               const std::filesystem::path& db) {
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    Statement statement =
        connection.prepare("SELECT travel_date FROM timetable_coverage WHERE origin = ? AND destination = ?");
    statement.bind_all(origin, destination);
    // The set drops duplicate days and orders them as text, which is chronological for YYYY-MM-DD
    // dates.
    std::set<std::string> dates;
    while (statement.step()) dates.insert(statement.text(0));
    return dates;
}

nlohmann::ordered_json coverage_dates_to_json(const std::set<std::string>& dates) {
    // Starting from an explicit array makes an empty result serialize as [] rather than null; the
    // set's order carries over.
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (const std::string& date : dates) json.push_back(date);
    return json;
}

nlohmann::ordered_json sailings_to_json(const std::vector<StoredSailing>& sailings) {
    // Sailings keep the vector's order; an empty vector gives [].
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (const StoredSailing& sailing : sailings) json.push_back(to_json(sailing));
    return json;
}

nlohmann::ordered_json sailing_changes_to_json(const std::vector<SailingChange>& changes) {
    // Changes keep the vector's order, newest first when they come from get_sailing_changes.
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (const SailingChange& change : changes) json.push_back(to_json(change));
    return json;
}

}  // namespace quellmar::core
