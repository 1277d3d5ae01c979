// One booked crossing as read from the operator's booking list, before it
// is stored. Every field is text, as the list and the interface carry it.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace quellmar::core {

struct ParsedJourney {
    std::string booking_number;  // "" when none was found
    std::string departure_date;  // ISO date
    std::string departure_time;  // HH:MM after the minute rule, or as received
    std::string origin_name;
    std::string destination_name;
    std::string status;
    std::string is_return;  // "1" for a return crossing, else "0"

    bool operator==(const ParsedJourney&) const = default;
};

// The fields in the order above.
inline nlohmann::ordered_json to_json(const ParsedJourney& journey) {
    return nlohmann::ordered_json{{"booking_number", journey.booking_number},
                                  {"departure_date", journey.departure_date},
                                  {"departure_time", journey.departure_time},
                                  {"origin_name", journey.origin_name},
                                  {"destination_name", journey.destination_name},
                                  {"status", journey.status},
                                  {"is_return", journey.is_return}};
}

}  // namespace quellmar::core
