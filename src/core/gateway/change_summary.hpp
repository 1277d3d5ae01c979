// What the timetable store compares between two fetches of a day-route: the
// normalised departure, its identity within the day-route and the German
// summary of what changed. Kept free of the database so it reads on its own.
#pragma once

#include "core/gateway/sailing_row.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar::core {

// The eight compared fields of a departure, as the store keeps them.
struct SailingFields {
    std::string departure_time;
    std::string arrival_time;
    std::int64_t duration_min = 0;
    std::string vessel_code;
    std::string vessel_name;
    std::string voyage_number;
    std::string status_code;
    std::string status;

    bool operator==(const SailingFields&) const = default;
};

// A client row as stored: the fields are taken over as they are (no trimming).
SailingFields normalize_sailing(const SailingRow& row);
// A row object of any origin: missing or false-valued values give "" and 0,
// numbers their decimal text, `vessel` stands in for an empty `vessel_code`.
// A `duration_min` text that is no whole number throws ValidationError.
SailingFields normalize_sailing(const nlohmann::ordered_json& row);

// A departure is known by its voyage number when it has one, otherwise by
// its departure time; the two kinds never match each other.
struct SailingIdentity {
    bool by_voyage_number = false;
    std::string value;

    auto operator<=>(const SailingIdentity&) const = default;
};

SailingIdentity sailing_identity(const SailingFields& fields);

// Labels of the compared fields whose text forms differ, in the fixed field
// order; the status fields appear as "status_code" and "status".
std::vector<std::string_view> changed_fields(const SailingFields& old_row, const SailingFields& new_row);

// "Geändert: …" for the given changed fields (not empty), with the status
// code described before the status text and the other labels after.
std::string change_description(const SailingFields& old_row, const SailingFields& new_row,
                               const std::vector<std::string_view>& changed);

inline constexpr std::string_view ADDED_SUMMARY = "Neue Fahrt im Fahrplan";
inline constexpr std::string_view REMOVED_SUMMARY = "Fahrt nicht mehr im Fahrplan";
inline constexpr std::string_view DEPARTED_SUMMARY = "Lokal als abgefahren markiert";

}  // namespace quellmar::core
