/*
 * Handlers for wishes on sold-out sailings, both working on the reservation database.
 * toggle_watch_route flips the wish for one sailing taken from the request body.
 * delete_watch_route deactivates the wish whose id is the last component of the path.
 */
#include "web/routes/watch_routes.hpp"

#include "core/credentials/credential_store.hpp"
#include "core/database/database_files.hpp"
#include "core/settings/account_config.hpp"
#include "core/watches/watch_record.hpp"
#include "core/watches/watch_store.hpp"
#include "core/watches/watch_toggle.hpp"
#include "web/field_conversion.hpp"
#include "web/web_state.hpp"

namespace quellmar::web {

RouteAnswer toggle_watch_route(RouteContext& context) {
    const core::AccountConfig config = core::load_config();
    // The booking account's user name is passed along with the wish as its email.
    const std::string email = core::credential_username(config.booking_credential_target());
    const core::WatchSailing sailing = core::watch_sailing(object_field(context.body, "sailing"));
    const std::int64_t interval =
        whole_number_field(context.body, "interval_minutes", config.watch_interval_minutes());
    const core::WatchToggleResult result = core::toggle_availability_watch(
        sailing, context.state.installation_id(), interval, email, core::reservation_db_path());
    return {{{"result", core::to_json(result)}}, std::nullopt};
}

RouteAnswer delete_watch_route(RouteContext& context) {
    // Builds a one-element array because deactivate_availability_watches takes a list of ids. Its
    // result is returned unchanged as deactivated.
    const std::int64_t ids[] = {path_id(last_path_component(context.path))};
    return {{{"deactivated", core::deactivate_availability_watches(ids, core::reservation_db_path())}}, std::nullopt};
}

}  // namespace quellmar::web
