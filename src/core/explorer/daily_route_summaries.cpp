// Day-route summaries in one grouped query over coverage and sailings, so a
// year of timetables is summarised without reading every row into memory.
#include "core/explorer/daily_route_summaries.hpp"

#include "core/database/connection.hpp"
#include "core/gateway/timetable_store.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quellmar::core {

namespace {

// The four status codes the operator uses. is_ordinary_status needs a match both here and in
// STANDARD_STATUS_TEXTS, so a known code with a non-standard text is still not ordinary.
constexpr std::array<std::string_view, 4> STANDARD_STATUS_CODES{"OK", "DEP30", "OVB", "DEP"};

// Minutes after midnight of a departure time holding a colon: the whole
// numbers before and after the first colon, as SQLite reads them.
constexpr std::string_view MINUTE_VALUE =
    "CASE WHEN instr(s.departure_time, ':') > 0 THEN "
    "CAST(substr(s.departure_time, 1, instr(s.departure_time, ':') - 1) AS INTEGER) * 60 + "
    "CAST(substr(s.departure_time, instr(s.departure_time, ':') + 1) AS INTEGER) END";

// Formats a minute count from the grouped query as H:MM, with the hour unpadded: 605 gives
// "10:05". A NULL column gives an empty text; that happens when no departure time of the day-route
// holds a colon.
std::string minutes_text(const Statement& row, int column) {
    if (row.is_null(column)) return "";
    const std::int64_t minutes = row.integer(column);
    // Floor division, so even a negative hour in the data reads back sensibly.
    std::int64_t hours = minutes / 60;
    std::int64_t rest = minutes % 60;
    // C++ division truncates toward zero, so -30 first gives hours 0 and rest -30. The correction
    // turns that into -1 and 30, which reads back as "-1:30".
    if (rest < 0) {
        rest += 60;
        hours -= 1;
    }
    return fmt::format("{}:{:02d}", hours, rest);
}

}  // namespace

bool is_ordinary_status(std::string_view status_code, std::string_view status) {
    return std::ranges::find(STANDARD_STATUS_CODES, status_code) != STANDARD_STATUS_CODES.end() &&
           std::ranges::find(STANDARD_STATUS_TEXTS, status) != STANDARD_STATUS_TEXTS.end();
}

nlohmann::ordered_json to_json(const DayRouteSummary& summary) {
    nlohmann::ordered_json json;
    json["travel_date"] = summary.travel_date;
    json["origin"] = summary.origin;
    json["destination"] = summary.destination;
    json["fetched_at"] = summary.fetched_at;
    json["source"] = summary.source;
    json["total"] = summary.total;
    json["bookable"] = summary.bookable;
    json["unavailable"] = summary.unavailable;
    json["departed"] = summary.departed;
    json["changed"] = summary.changed;
    // Without messages the key is still written, as JSON null, so every record has the same keys
    // in the same order.
    json["messages"] = summary.messages ? nlohmann::ordered_json(*summary.messages) : nlohmann::ordered_json(nullptr);
    json["first_departure"] = summary.first_departure;
    json["last_departure"] = summary.last_departure;
    return json;
}

nlohmann::ordered_json route_summaries_to_json(const std::vector<DayRouteSummary>& summaries) {
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (const DayRouteSummary& summary : summaries) json.push_back(to_json(summary));
    return json;
}

// The LEFT JOIN keeps coverage rows that have no sailings. For them s.id is NULL, so COUNT(s.id)
// gives 0. Each SUM over nothing but NULL comparisons gives NULL, which COALESCE turns into 0. A
// SUM of a comparison counts the rows where it holds.
std::vector<DayRouteSummary> daily_route_summaries(const RouteSummaryFilter& filter, const std::filesystem::path& db) {
    // Runs before the query, so the DEP counts read the store after that marking.
    mark_departed_sailings(db);

    // A message is a non-empty status text of a sailing that is not ordinary.
    std::string sql = fmt::format(
        "SELECT c.travel_date, c.origin, c.destination, c.fetched_at, c.source, COUNT(s.id), "
        "COALESCE(SUM(s.status_code = 'OK'), 0), COALESCE(SUM(s.status_code IN ('DEP30', 'OVB')), 0), "
        "COALESCE(SUM(s.status_code = 'DEP'), 0), COALESCE(SUM(s.last_changed_at <> ''), 0), "
        "GROUP_CONCAT(DISTINCT CASE WHEN s.id IS NOT NULL AND s.status <> '' AND NOT "
        "(s.status_code IN ('OK', 'DEP30', 'OVB', 'DEP') AND s.status IN (?, ?, ?, ?)) THEN s.status END), "
        "MIN({0}), MAX({0}) "
        "FROM timetable_coverage c LEFT JOIN sailings s "
        "ON s.travel_date = c.travel_date AND s.origin = c.origin AND s.destination = c.destination WHERE 1 = 1",
        MINUTE_VALUE);
    // The first four parameters fill the four placeholders inside GROUP_CONCAT, which come before
    // any filter condition in the SQL text. Each condition added below appends its placeholder and
    // its value in the same order, so positions stay matched.
    std::vector<std::string> parameters(STANDARD_STATUS_TEXTS.begin(), STANDARD_STATUS_TEXTS.end());
    const auto add = [&](std::string_view condition, const std::string& value) {
        sql += " AND ";
        sql += condition;
        parameters.push_back(value);
    };
    if (filter.from_day) add("c.travel_date >= ?", *filter.from_day);
    if (filter.to_day) add("c.travel_date <= ?", *filter.to_day);
    if (!filter.origin.empty()) add("c.origin = ?", filter.origin);
    if (!filter.destination.empty()) add("c.destination = ?", filter.destination);
    // The filter conditions follow WHERE 1 = 1, so each one can start with AND whether or not
    // another came before it.
    sql += " GROUP BY c.travel_date, c.origin, c.destination ORDER BY c.travel_date, c.origin, c.destination";

    ClosingConnection connection = connect_db(db);
    Statement statement = connection.prepare(sql);
    // Placeholders count from 1, while the vector counts from 0.
    for (std::size_t i = 0; i < parameters.size(); ++i) statement.bind(static_cast<int>(i) + 1, parameters[i]);
    std::vector<DayRouteSummary> summaries;
    while (statement.step()) {
        DayRouteSummary summary;
        summary.travel_date = statement.text(0);
        summary.origin = statement.text(1);
        summary.destination = statement.text(2);
        summary.fetched_at = statement.text(3);
        summary.source = statement.text(4);
        summary.total = statement.integer(5);
        summary.bookable = statement.integer(6);
        summary.unavailable = statement.integer(7);
        summary.departed = statement.integer(8);
        summary.changed = statement.integer(9);
        // GROUP_CONCAT yields NULL when no sailing has a message, which leaves messages unset
        // rather than an empty text.
        if (!statement.is_null(10)) summary.messages = statement.text(10);
        // MIN and MAX skip the NULLs of departure times without a colon, so both stay empty only
        // when no time of the day-route could be read.
        summary.first_departure = minutes_text(statement, 11);
        summary.last_departure = minutes_text(statement, 12);
        summaries.push_back(std::move(summary));
    }
    return summaries;
}

}  // namespace quellmar::core
