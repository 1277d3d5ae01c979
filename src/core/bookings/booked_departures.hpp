// Whether a day-route or one departure belongs to an active booked journey.
// The personal account may only look at booked day-routes, and a booked
// departure is never wished, so several subsystems ask these two questions.
#pragma once

#include "core/database/connection.hpp"
#include "core/database/database_files.hpp"

#include <filesystem>
#include <string_view>

namespace quellmar::core {

// True when an active journey on that day has harbor names that map to
// exactly these codes. A day that is no ISO date is never booked.
bool is_booked_route_day(std::string_view travel_date, std::string_view origin, std::string_view destination,
                         const std::filesystem::path& db = reservation_db_path());
// The same through a connection the caller keeps using (inside its own
// transaction); no schema work is done on it.
bool is_booked_route_day(ClosingConnection& connection, std::string_view travel_date, std::string_view origin,
                         std::string_view destination);

// As is_booked_route_day, and the journey's clock gives the same minute of
// the day as departure_time (9:05 matches 09:05).
bool is_booked_departure(std::string_view travel_date, std::string_view origin, std::string_view destination,
                         std::string_view departure_time, const std::filesystem::path& db = reservation_db_path());
bool is_booked_departure(ClosingConnection& connection, std::string_view travel_date, std::string_view origin,
                         std::string_view destination, std::string_view departure_time);

}  // namespace quellmar::core
