// The six routes of the service and their twelve directions, as codes and
// as the text a user types or reads ("DEDAG-DEWYK", "Dagebüll → Wyk / Föhr").
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellmar::core {

// Unordered pairs; each is sailed in both directions.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> ROUTE_PAIRS{{
    {"DEDAG", "DEWYK"},
    {"DEDAG", "DEIAM"},
    {"DEWYK", "DEIAM"},
    {"DESLQ", "DEHGE"},
    {"DESLQ", "DE72C"},
    {"DEHGE", "DE72C"},
}};

struct Direction {
    std::string origin;
    std::string destination;

    bool operator==(const Direction&) const = default;
};

// Each pair of ROUTE_PAIRS as given, directly followed by its reverse.
const std::vector<Direction>& all_directions();

bool is_known_direction(std::string_view origin, std::string_view destination);

// "Dagebüll → Wyk / Föhr"; an unknown code stands for itself.
std::string route_label(std::string_view origin, std::string_view destination);

// Reads "DEDAG-DEWYK", "dedag->dewyk", "DEDAG:DEWYK", "DEDAG - DEWYK" and the
// like; throws ValidationError listing the allowed directions otherwise.
Direction parse_route(std::string_view value);

}  // namespace quellmar::core
