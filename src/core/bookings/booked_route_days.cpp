// Deriving booked day-routes from the stored journeys' harbor names.
#include "core/bookings/booked_route_days.hpp"

#include "core/bookings/booking_list.hpp"
#include "core/vocabulary/harbors.hpp"
#include "core/vocabulary/routes.hpp"
#include "frame/clock.hpp"

#include <set>

namespace quellmar::core {

std::vector<BookedRouteDay> booked_route_days(std::optional<std::int64_t> history_days, bool future_only,
                                              const std::filesystem::path& db) {
    // Today is read once, so every booking is compared against the same day.
    const frame::Date today = frame::local_datetime(frame::Clock::now()).date;
    BookingQuery query;
    query.active_only = true;
    query.history_days = history_days;
    // A set drops duplicates (two journeys on the same day-route) and orders by the defaulted
    // comparison: date, then origin, then destination.
    std::set<BookedRouteDay> days;
    for (const BookingRow& booking : get_bookings(query, db)) {
        const std::optional<frame::Date> day = frame::parse_iso_date(booking.departure_date);
        if (!day) continue;
        // Only days strictly before today are dropped, so today still counts as future.
        if (future_only && *day < today) continue;
        std::string origin = harbor_code_from_name(booking.origin_name);
        std::string destination = harbor_code_from_name(booking.destination_name);
        // Unmapped names and pairs that are no known direction are dropped.
        if (origin.empty() || destination.empty() || !is_known_direction(origin, destination)) continue;
        days.insert(BookedRouteDay{*day, std::move(origin), std::move(destination)});
    }
    // The vector keeps the set's sorted order.
    return {days.begin(), days.end()};
}

}  // namespace quellmar::core
