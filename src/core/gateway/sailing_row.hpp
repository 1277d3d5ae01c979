// One departure as the gateway client returns it; the timetable store keeps
// these rows and a watch names one of them.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace quellmar::core {

struct SailingRow {
    std::string date;            // travel day, YYYY-MM-DD
    std::string origin;          // harbor code
    std::string destination;     // harbor code
    std::string departure_time;  // as the operator gives it, normally HH:MM
    std::string arrival_time;
    std::int64_t duration_min = 0;
    std::string vessel_code;
    std::string vessel_name;
    std::string voyage_number;  // empty if none
    std::string status_code;    // "OK", "DEP", "DEP30", "OVB" or another code
    std::string status;         // German text for display

    bool operator==(const SailingRow&) const = default;
};

// The fields in their fixed order.
inline nlohmann::ordered_json to_json(const SailingRow& row) {
    nlohmann::ordered_json json;
    json["date"] = row.date;
    json["origin"] = row.origin;
    json["destination"] = row.destination;
    json["departure_time"] = row.departure_time;
    json["arrival_time"] = row.arrival_time;
    json["duration_min"] = row.duration_min;
    json["vessel_code"] = row.vessel_code;
    json["vessel_name"] = row.vessel_name;
    json["voyage_number"] = row.voyage_number;
    json["status_code"] = row.status_code;
    json["status"] = row.status;
    return json;
}

}  // namespace quellmar::core
