// GET /api/health: tells the front end and scripts that the server answers.
#pragma once

#include "web/route_table.hpp"

namespace quellmar::web {

RouteAnswer health_route(RouteContext& context);

}  // namespace quellmar::web
