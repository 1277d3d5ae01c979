// Errors the user sees reach support: the front end records its own errors
// in the log, and the error report gathers the last one with diagnostics
// into a file and opens a mail to support.
#pragma once

#include <string>

#include "web/route_table.hpp"

namespace quellmar::web {

inline constexpr std::size_t FRONTEND_ERROR_MAX_CHARACTERS = 4000;

// The first FRONTEND_ERROR_MAX_CHARACTERS code points of the message.
std::string frontend_error_text(std::string_view message);

RouteAnswer error_log_route(RouteContext& context);
RouteAnswer error_report_route(RouteContext& context);

}  // namespace quellmar::web
