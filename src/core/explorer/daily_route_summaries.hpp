// One line per stored day and direction for the explorer's overview: how many
// departures are bookable, sold out or gone, what changed and which operator
// messages appeared.
#pragma once

#include "core/database/database_files.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar::core {

// The status texts the operator shows for its four codes; any other text is
// an operator message worth pointing out.
inline constexpr std::array<std::string_view, 4> STANDARD_STATUS_TEXTS{
    "Fährt / auswählbar", "Keine weiteren Kfz-Reservierungen", "Kfz ausgebucht", "Abgefahren"};

// A departure is ordinary when both its code and its text are standard ones.
bool is_ordinary_status(std::string_view status_code, std::string_view status);

struct RouteSummaryFilter {
    std::optional<std::string> from_day;  // ISO date, compared as text
    std::optional<std::string> to_day;
    std::string origin;  // empty: any
    std::string destination;
};

struct DayRouteSummary {
    std::string travel_date;
    std::string origin;
    std::string destination;
    std::string fetched_at;
    std::string source;
    std::int64_t total = 0;
    std::int64_t bookable = 0;     // "OK"
    std::int64_t unavailable = 0;  // "DEP30" or "OVB"
    std::int64_t departed = 0;     // "DEP"
    std::int64_t changed = 0;      // with a last_changed_at
    // Distinct message texts joined by commas, in no fixed order; none when
    // the day-route has none.
    std::optional<std::string> messages;
    std::string first_departure;  // "H:MM", empty without a clock value
    std::string last_departure;

    bool operator==(const DayRouteSummary&) const = default;
};

nlohmann::ordered_json to_json(const DayRouteSummary& summary);
nlohmann::ordered_json route_summaries_to_json(const std::vector<DayRouteSummary>& summaries);

// One record per matching coverage row (also without sailings), ordered by
// day, origin and destination; departed sailings are marked first.
std::vector<DayRouteSummary> daily_route_summaries(const RouteSummaryFilter& filter = {},
                                                   const std::filesystem::path& db = db_path());

}  // namespace quellmar::core
