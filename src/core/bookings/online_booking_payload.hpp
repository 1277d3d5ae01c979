// Reading the booked crossings out of the booking-list answer. The list has
// no fixed shape: crossings sit at booking level, in trips arrays or objects
// and deeper, so the answer is walked as a tree.
#pragma once

#include "core/bookings/parsed_journey.hpp"

#include <nlohmann/json.hpp>

#include <vector>

namespace quellmar::core {

inline constexpr std::string_view ONLINE_STATUS = "Gebucht (online)";
inline constexpr std::string_view ONLINE_RETURN_STATUS = "Gebucht (online, Rückfahrt)";

// Every crossing with a readable date and both harbors, once per (booking
// number, date, time, origin, destination), in the order found. A crossing
// takes the booking number of the nearest object carrying one; the first
// trip of a booking is the outward crossing, later trips are returns.
std::vector<ParsedJourney> parse_online_booking_payload(const nlohmann::ordered_json& payload);

}  // namespace quellmar::core
