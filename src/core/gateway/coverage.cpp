// Coverage rows and their freshness. Reading only: the rows are written by
// save_timetable inside its own transaction.
#include "core/gateway/coverage.hpp"

#include "core/database/connection.hpp"
#include "core/database/initialize.hpp"
#include "frame/iso_time.hpp"

#include <algorithm>
#include <chrono>

namespace quellmar::core {

// ordered_json keeps insertion order, so the keys come out in the same order as the table columns.
nlohmann::ordered_json to_json(const CoverageInfo& info) {
    nlohmann::ordered_json json;
    json["travel_date"] = info.travel_date;
    json["origin"] = info.origin;
    json["destination"] = info.destination;
    json["fetched_at"] = info.fetched_at;
    json["result_count"] = info.result_count;
    json["source"] = info.source;
    return json;
}

// This opens a connection through coverage_info; only the presence of the row matters here.
bool has_coverage(std::string_view travel_date, std::string_view origin, std::string_view destination,
                  const std::filesystem::path& db) {
    return coverage_info(travel_date, origin, destination, db).has_value();
}

std::optional<CoverageInfo> coverage_info(std::string_view travel_date, std::string_view origin,
                                          std::string_view destination, const std::filesystem::path& db) {
    // Each call opens its own connection and calls initialize_database before the query.
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    Statement statement = connection.prepare(
        "SELECT travel_date, origin, destination, fetched_at, result_count, source FROM timetable_coverage "
        "WHERE travel_date = ? AND origin = ? AND destination = ?");
    statement.bind_all(travel_date, origin, destination);
    // No row for the date, origin and destination gives nullopt. Only the first result row is
    // read.
    if (!statement.step()) return std::nullopt;
    return CoverageInfo{statement.text(0),    statement.text(1),    statement.text(2),
                        statement.text(3),    statement.integer(4), statement.text(5)};
}

// For example, with max 3.0 the limit is 10800 seconds: a stamp 2h59m old is fresh, and one 3h01m
// old is not.
bool fetched_at_is_fresh(std::string_view fetched_at, double max_age_hours, frame::Clock::time_point now) {
    const std::optional<frame::DateTime> stamp = frame::parse_iso_datetime(fetched_at);
    if (!stamp) return false;
    // A stamp in the future gives a negative age, which is always within the limit.
    const auto age = std::chrono::duration<double>(now - frame::to_time_point(*stamp));
    // A negative limit is clamped to 0, so only stamps at or after `now` pass.
    return age.count() <= std::max(max_age_hours, 0.0) * 3600.0;
}

bool coverage_is_fresh(std::string_view travel_date, std::string_view origin, std::string_view destination,
                       double max_age_hours, const std::filesystem::path& db, frame::Clock::time_point now) {
    const std::optional<CoverageInfo> info = coverage_info(travel_date, origin, destination, db);
    // Short-circuits, so a missing row never reaches the stamp parser.
    return info && fetched_at_is_fresh(info->fetched_at, max_age_hours, now);
}

}  // namespace quellmar::core
