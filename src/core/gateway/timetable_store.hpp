// The local copy of fetched timetables, one set of departures per day-route.
// Every save replaces the day-route's departures as a whole and records what
// changed since the previous fetch, so the interface can point at it.
#pragma once

#include "core/database/database_files.hpp"
#include "core/database/statement.hpp"
#include "core/gateway/change_summary.hpp"
#include "core/gateway/coverage.hpp"
#include "core/gateway/faehre_provider.hpp"
#include "core/gateway/sailing_row.hpp"
#include "frame/iso_time.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar::core {

// One row of the table sailings, every column.
struct StoredSailing {
    std::int64_t id = 0;
    std::string travel_date;
    std::string origin;
    std::string destination;
    SailingFields fields;
    std::string last_changed_at;
    std::string change_summary;
    std::string fetched_at;
    std::string source;

    bool operator==(const StoredSailing&) const = default;
};

// The columns in table order.
nlohmann::ordered_json to_json(const StoredSailing& sailing);

// The columns of sailings in table order, for SELECT lists.
inline constexpr std::string_view SAILING_COLUMNS =
    "id, travel_date, origin, destination, departure_time, arrival_time, duration_min, vessel_code, "
    "vessel_name, voyage_number, status_code, status, last_changed_at, change_summary, fetched_at, source";

// Reads a row selected with SAILING_COLUMNS.
StoredSailing read_sailing(const Statement& statement);

// Hooks of a save, for the callers that need to see inside it.
struct SaveTimetableHooks {
    // The save's time stamp; the local time by default.
    std::function<std::string()> now;
    // Runs inside the open transaction after every write, just before the
    // commit.
    std::function<void()> before_commit;
};

// Stores the rows as the complete timetable of the day-route in one
// IMMEDIATE transaction, records changes against the previous fetch and the
// coverage; returns the number of rows given. The rows' own day and route
// are not used. On any failure nothing of the save stays.
std::size_t save_timetable(std::string_view travel_date, std::string_view origin, std::string_view destination,
                           std::span<const SailingRow> rows, const std::string& source = source_url(),
                           const std::filesystem::path& db = db_path(), const SaveTimetableHooks& hooks = {});
// The same for row objects of any origin (see normalize_sailing); a bad
// duration fails before the file is touched.
std::size_t save_timetable(std::string_view travel_date, std::string_view origin, std::string_view destination,
                           const nlohmann::ordered_json& rows, const std::string& source = source_url(),
                           const std::filesystem::path& db = db_path(), const SaveTimetableHooks& hooks = {});
// Rows already normalised.
std::size_t save_timetable(std::string_view travel_date, std::string_view origin, std::string_view destination,
                           const std::vector<SailingFields>& rows, const std::string& source = source_url(),
                           const std::filesystem::path& db = db_path(), const SaveTimetableHooks& hooks = {});

// One day-route's complete timetable for save_timetables.
struct DayRouteRows {
    std::string travel_date;
    std::string origin;
    std::string destination;
    std::vector<SailingFields> rows;
};

// Gives the next day-route to store, none after the last; asked one at a
// time, so a long series never has to be held in memory.
using DayRouteSource = std::function<std::optional<DayRouteRows>()>;

// Stores each day-route as save_timetable would, in order, but all in one
// transaction with a savepoint per day-route: one commit (and one set of
// disk flushes) for all. A failing day-route is undone alone, those before
// it are committed, and its failure ends the call. Gives the day-routes stored.
std::size_t save_timetables(const DayRouteSource& next_day_route, const std::string& source = source_url(),
                            const std::filesystem::path& db = db_path(), const SaveTimetableHooks& hooks = {});

// "07:05" for "7:05": the hour read as an integer with at least two digits,
// then ":" and the rest; "00:" + the text when it holds no ":".
std::string departure_sort_text(std::string_view departure_time);

// The stored departures of the day-route in departure order, after marking
// every departure of the file that lies before current_time as departed.
std::vector<StoredSailing> get_sailings(std::string_view travel_date, std::string_view origin,
                                        std::string_view destination, const std::filesystem::path& db = db_path(),
                                        const frame::DateTime& current_time = frame::local_datetime(frame::Clock::now()));

struct DayRouteKey {
    std::string travel_date;
    std::string origin;
    std::string destination;
    auto operator<=>(const DayRouteKey&) const = default;
};

// get_sailings for several day-routes in one operation: one connection and
// one departed marking for all of them; each day-route once.
std::map<DayRouteKey, std::vector<StoredSailing>> get_sailings_of_day_routes(
    std::span<const DayRouteKey> day_routes, const std::filesystem::path& db = db_path(),
    const frame::DateTime& current_time = frame::local_datetime(frame::Clock::now()));

// Marks departures before current_time (a departure in the current minute
// included) as departed, writes no change entry, returns the rows changed.
std::size_t mark_departed_sailings(const std::filesystem::path& db = db_path(),
                                   const frame::DateTime& current_time = frame::local_datetime(frame::Clock::now()));

}  // namespace quellmar::core
