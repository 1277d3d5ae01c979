/*
 * Holds the API routes as one static table and finds the first entry whose method and path rule
 * fit a request. Each entry also carries the flags for the origin check and for the token and body
 * check, a success status and its handler. find_route walks the entries in declaration order, so
 * an earlier entry wins over any later one that would match the same request.
 */
#include "web/route_table.hpp"

#include <vector>

#include "web/routes/booking_routes.hpp"
#include "web/routes/credential_routes.hpp"
#include "web/routes/error_routes.hpp"
#include "web/routes/health_route.hpp"
#include "web/routes/settings_route.hpp"
#include "web/routes/state_route.hpp"
#include "web/routes/task_routes.hpp"
#include "web/routes/watch_routes.hpp"

namespace quellmar::web {

bool Route::matches(std::string_view request_method, std::string_view request_path) const {
    // The method is compared exactly, so a lowercase "get" matches no route.
    if (request_method != method) return false;
    switch (rule) {
        case PathRule::exact:
            return request_path == path;
        case PathRule::prefix:
            // A prefix route also matches a path equal to the prefix itself, such as "/api/jobs/"
            // with nothing after it.
            return request_path.starts_with(path);
        case PathRule::prefix_and_suffix:
            // The length test stops prefix and suffix from overlapping. With "/api/bookings/" (14
            // characters) and "/schedule" (9), a path needs at least 23 characters, so
            // "/api/bookings/schedule" (22) is refused although it starts and ends right.
            return request_path.size() >= path.size() + suffix.size() && request_path.starts_with(path) &&
                   request_path.ends_with(suffix);
    }
    // Reached only when rule holds a value outside the three named enumerators.
    return false;
}

namespace {

// The order matters: exact booking paths come before the /schedule pattern,
// the watch prefix before /api/tasks/client.
const std::vector<Route>& table() {
    // A function-local static is built once, on the first call, and C++ makes that initialization
    // thread-safe. The pointers that find_route returns point into it and stay valid for the rest
    // of the program.
    static const std::vector<Route> routes{
        {"GET", PathRule::exact, "/api/health", "", false, false, 200, health_route},
        {"GET", PathRule::exact, "/api/state", "", true, false, 200, state_route},
        {"GET", PathRule::exact, "/api/tasks", "", true, false, 200, tasks_route},
        {"GET", PathRule::prefix, "/api/jobs/", "", false, false, 200, job_route},
        {"POST", PathRule::exact, "/api/bookings/read-online", "", true, true, 200, read_online_route},
        {"POST", PathRule::exact, "/api/credentials/test", "", true, true, 200, credential_test_route},
        {"POST", PathRule::exact, "/api/credentials/import", "", true, true, 200, credential_import_route},
        {"POST", PathRule::exact, "/api/bookings/check", "", true, true, 202, booked_check_route},
        {"POST", PathRule::prefix_and_suffix, "/api/bookings/", "/schedule", true, true, 200, schedule_route},
        {"POST", PathRule::exact, "/api/watches", "", true, true, 200, toggle_watch_route},
        {"POST", PathRule::exact, "/api/tasks/install", "", true, true, 200, install_task_route},
        {"POST", PathRule::exact, "/api/settings", "", true, true, 200, settings_route},
        {"POST", PathRule::exact, "/api/errors/log", "", true, true, 200, error_log_route},
        {"POST", PathRule::exact, "/api/error-report", "", true, true, 200, error_report_route},
        {"POST", PathRule::exact, "/api/credentials/reveal", "", true, true, 200, credential_reveal_route},
        {"DELETE", PathRule::prefix, "/api/watches/", "", true, true, 200, delete_watch_route},
        {"DELETE", PathRule::exact, "/api/tasks/client", "", true, true, 200, delete_client_task_route},
    };
    return routes;
}

}  // namespace

// The span views the static vector and never dangles.
std::span<const Route> route_table() { return table(); }

const Route* find_route(std::string_view method, std::string_view path) {
    for (const Route& route : table()) {
        if (route.matches(method, path)) return &route;
    }
    return nullptr;
}

}  // namespace quellmar::web
