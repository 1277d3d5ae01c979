// When a full scan should fetch a stored day-route again: once 30 percent of
// the time that remained, at the fetch, until the next departure has passed.
// Near a departure data ages fast; weeks ahead it may rest for days.
#pragma once

#include "core/database/database_files.hpp"
#include "frame/iso_time.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quellmar::core {

inline constexpr std::string_view REASON_NO_DATA = "noch keine Fahrplandaten gespeichert";
inline constexpr std::string_view REASON_ALL_DEPARTED = "alle gespeicherten Abfahrten sind bereits vorbei";
inline constexpr std::string_view REASON_FETCH_UNKNOWN = "Abrufzeitpunkt der vorhandenen Daten ist unbekannt";
inline constexpr std::string_view REASON_DUE = "30 Prozent der Restzeit bis zur nächsten Abfahrt sind erreicht";
inline constexpr std::string_view REASON_NOT_DUE = "vorhandene Daten liegen noch innerhalb der 30-Prozent-Frist";

struct RefreshDecision {
    bool due = false;
    std::string reason;
    // Only when a future departure and a readable fetch stamp were found.
    std::optional<std::string> next_departure;
    std::string next_due_at;  // empty in the early forms
    std::int64_t refresh_interval_seconds = 0;
    std::int64_t result_count = 0;

    bool operator==(const RefreshDecision&) const = default;
};

// next_departure appears only when present.
nlohmann::ordered_json to_json(const RefreshDecision& decision);

// The decision for one day-route. current_moment defaults to the local time;
// one without offset is read as local time. Stored data never makes it fail;
// a day that is no ISO date does (ValidationError).
RefreshDecision full_scan_refresh_decision(std::string_view travel_date, std::string_view origin,
                                           std::string_view destination,
                                           const std::optional<frame::DateTime>& current_moment = std::nullopt,
                                           const std::filesystem::path& db = explorer_db_path());

}  // namespace quellmar::core
