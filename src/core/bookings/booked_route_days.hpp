// The day-routes the user has booked: the only day-routes whose timetables
// the personal account may read.
#pragma once

#include "core/database/database_files.hpp"
#include "frame/iso_time.hpp"

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quellmar::core {

struct BookedRouteDay {
    frame::Date travel_date;
    std::string origin;       // harbor code
    std::string destination;  // harbor code

    auto operator<=>(const BookedRouteDay&) const = default;
};

// Each day-route of an active journey once, sorted by day, origin and
// destination. Journeys with an unreadable date, unknown harbor names or a
// route that is no listed direction are left out; with future_only, also
// days before today.
std::vector<BookedRouteDay> booked_route_days(std::optional<std::int64_t> history_days = std::nullopt,
                                              bool future_only = false,
                                              const std::filesystem::path& db = reservation_db_path());

}  // namespace quellmar::core
