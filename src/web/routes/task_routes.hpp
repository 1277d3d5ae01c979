// The scheduled client check as the front end manages it: list, install
// with an interval, delete (with its earlier names).
#pragma once

#include <nlohmann/json.hpp>

#include "web/route_table.hpp"

namespace quellmar::web {

// The client task's entries (none or one).
nlohmann::ordered_json client_task_entries(bool include_runtime);

RouteAnswer tasks_route(RouteContext& context);
RouteAnswer install_task_route(RouteContext& context);
RouteAnswer delete_client_task_route(RouteContext& context);

}  // namespace quellmar::web
