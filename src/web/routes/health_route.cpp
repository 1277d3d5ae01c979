/*
 * Answers every health check with ok set to true and the program version, and reads nothing from
 * the request.
 */
#include "web/routes/health_route.hpp"

#include "web/version.hpp"

namespace quellmar::web {

RouteAnswer health_route(RouteContext&) {
    nlohmann::ordered_json payload;
    payload["ok"] = true;
    payload["version"] = PROGRAM_VERSION;
    return {std::move(payload), std::nullopt};
}

}  // namespace quellmar::web
