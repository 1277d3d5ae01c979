#include "web/route_table.hpp"

#include <vector>

#include "web/routes/health_route.hpp"

namespace quellmar::web {

bool Route::matches(std::string_view request_method, std::string_view request_path) const {
    if (request_method != method) return false;
    switch (rule) {
        case PathRule::exact:
            return request_path == path;
        case PathRule::prefix:
            return request_path.size() > path.size() && request_path.starts_with(path);
        case PathRule::prefix_and_suffix:
            return request_path.size() >= path.size() + suffix.size() && request_path.starts_with(path) &&
                   request_path.ends_with(suffix);
    }
    return false;
}

namespace {

// The order matters: exact booking paths come before the /schedule pattern,
// the watch prefix before /api/tasks/client.
const std::vector<Route>& table() {
    static const std::vector<Route> routes{
        {"GET", PathRule::exact, "/api/health", "", false, false, 200, health_route},
        {"GET", PathRule::exact, "/api/state", "", true, false, 200, nullptr},
        {"GET", PathRule::exact, "/api/tasks", "", true, false, 200, nullptr},
        {"GET", PathRule::prefix, "/api/jobs/", "", false, false, 200, nullptr},
        {"POST", PathRule::exact, "/api/bookings/read-online", "", true, true, 200, nullptr},
        {"POST", PathRule::exact, "/api/credentials/test", "", true, true, 200, nullptr},
        {"POST", PathRule::exact, "/api/credentials/import", "", true, true, 200, nullptr},
        {"POST", PathRule::exact, "/api/bookings/check", "", true, true, 202, nullptr},
        {"POST", PathRule::prefix_and_suffix, "/api/bookings/", "/schedule", true, true, 200, nullptr},
        {"POST", PathRule::exact, "/api/watches", "", true, true, 200, nullptr},
        {"POST", PathRule::exact, "/api/tasks/install", "", true, true, 200, nullptr},
        {"POST", PathRule::exact, "/api/settings", "", true, true, 200, nullptr},
        {"POST", PathRule::exact, "/api/errors/log", "", true, true, 200, nullptr},
        {"POST", PathRule::exact, "/api/error-report", "", true, true, 200, nullptr},
        {"POST", PathRule::exact, "/api/credentials/reveal", "", true, true, 200, nullptr},
        {"DELETE", PathRule::prefix, "/api/watches/", "", true, true, 200, nullptr},
        {"DELETE", PathRule::exact, "/api/tasks/client", "", true, true, 200, nullptr},
    };
    return routes;
}

}  // namespace

std::span<const Route> route_table() { return table(); }

const Route* find_route(std::string_view method, std::string_view path) {
    for (const Route& route : table()) {
        if (route.matches(method, path)) return &route;
    }
    return nullptr;
}

}  // namespace quellmar::web
