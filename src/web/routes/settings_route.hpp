// POST /api/settings: the settings page saves account and settings at once.
// Flags and the history left out of the request switch off; a missing
// interval keeps the current one.
#pragma once

#include "web/route_table.hpp"

namespace quellmar::web {

RouteAnswer settings_route(RouteContext& context);

}  // namespace quellmar::web
