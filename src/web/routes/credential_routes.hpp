// The booking account's credential as the settings page handles it: a test
// sign-in, the import of an offered stored login, and showing the stored
// password on the user's explicit request.
#pragma once

#include "web/route_table.hpp"

namespace quellmar::web {

RouteAnswer credential_test_route(RouteContext& context);
RouteAnswer credential_import_route(RouteContext& context);
RouteAnswer credential_reveal_route(RouteContext& context);

}  // namespace quellmar::web
