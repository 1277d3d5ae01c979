// Reading the timetable database for the explorer: a filtered search over the
// stored departures, the change history, the file's size and freshness, and
// the days a route is covered. Nothing here talks to the operator.
#pragma once

#include "core/database/database_files.hpp"
#include "core/gateway/timetable_store.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar::core {

// The filter of query_sailings; every empty or absent field applies no
// condition.
struct SailingQuery {
    std::optional<std::string> from_day;  // ISO date, compared as text
    std::optional<std::string> to_day;
    std::string origin;
    std::string destination;
    std::string status_code;
    // Matched with LIKE as a substring of vessel name, voyage number, status
    // text or source; % and _ act as wildcards. Blanks alone match all.
    std::string search_text;
    bool changes_only = false;
    std::optional<std::int64_t> limit;  // at most max(1, limit) rows
};

// Marks departed sailings first, then the matching rows ordered by day,
// origin, destination and departure time as text.
std::vector<StoredSailing> query_sailings(const SailingQuery& query, const std::filesystem::path& db = db_path());

// One row of sailing_changes, every column.
struct SailingChange {
    std::int64_t id = 0;
    std::string travel_date;
    std::string origin;
    std::string destination;
    std::string departure_time;
    std::string voyage_number;
    std::string change_type;
    std::string old_status_code;
    std::string new_status_code;
    std::string summary;
    std::string changed_at;

    bool operator==(const SailingChange&) const = default;
};

nlohmann::ordered_json to_json(const SailingChange& change);

// Newest first by changed_at, then by id; with a limit at most max(1, limit).
std::vector<SailingChange> get_sailing_changes(std::optional<std::int64_t> limit = std::nullopt,
                                               const std::filesystem::path& db = db_path());

struct TimetableDatabaseStatus {
    std::int64_t sailings = 0;
    std::int64_t coverage = 0;
    // None while no day-route is covered.
    std::optional<std::string> first_day;
    std::optional<std::string> last_day;
    std::optional<std::string> latest_fetch;

    bool operator==(const TimetableDatabaseStatus&) const = default;
};

nlohmann::ordered_json to_json(const TimetableDatabaseStatus& status);

TimetableDatabaseStatus timetable_database_status(const std::filesystem::path& db = explorer_db_path());

// The covered days of one direction.
std::set<std::string> coverage_dates_for_route(std::string_view origin, std::string_view destination,
                                               const std::filesystem::path& db = db_path());

// JSON arrays of the results above, for the command line.
nlohmann::ordered_json coverage_dates_to_json(const std::set<std::string>& dates);
nlohmann::ordered_json sailings_to_json(const std::vector<StoredSailing>& sailings);
nlohmann::ordered_json sailing_changes_to_json(const std::vector<SailingChange>& changes);

}  // namespace quellmar::core
