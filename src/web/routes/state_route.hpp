// GET /api/state: everything the front end shows at once — bookings with
// their departures, wishes, the client task, settings and account setup.
#pragma once

#include <nlohmann/json.hpp>

#include "web/route_table.hpp"

namespace quellmar::web {

nlohmann::ordered_json state_document(WebState& state);

RouteAnswer state_route(RouteContext& context);

}  // namespace quellmar::web
