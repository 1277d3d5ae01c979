// Wishing a sold-out departure (a click wishes it, a second click takes the
// wish back) and ending a wish from the list.
#pragma once

#include "web/route_table.hpp"

namespace quellmar::web {

RouteAnswer toggle_watch_route(RouteContext& context);
RouteAnswer delete_watch_route(RouteContext& context);

}  // namespace quellmar::web
