// The booked journeys: reading them from the operator, the departures of one
// booking with an optional online refresh, and the check of all of them as a
// background job.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "web/route_table.hpp"

namespace quellmar::web {

// The departures of one active booking, refreshed online when asked and
// allowed by the refresh window.
nlohmann::ordered_json schedule_for_booking(std::int64_t booking_id, bool refresh);

RouteAnswer read_online_route(RouteContext& context);
RouteAnswer schedule_route(RouteContext& context);
RouteAnswer booked_check_route(RouteContext& context);
RouteAnswer job_route(RouteContext& context);

}  // namespace quellmar::web
