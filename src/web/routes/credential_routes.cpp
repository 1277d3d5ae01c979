/*
 * Handles the booking credential routes: a timed test fetch of bookings with the stored login,
 * importing a login from another credential target, and returning the stored username and
 * password. Each route loads the account config again on every request.
 */
#include "web/routes/credential_routes.hpp"

#include <chrono>

#include "core/credentials/credential_discovery.hpp"
#include "core/credentials/credential_store.hpp"
#include "core/gateway/gateway_client.hpp"
#include "core/settings/account_config.hpp"
#include "web/field_conversion.hpp"

namespace quellmar::web {

RouteAnswer credential_test_route(RouteContext&) {
    const auto started = std::chrono::steady_clock::now();
    const core::AccountConfig config = core::load_config();
    core::GatewayClient client(core::AccountRole::BOOKING_READONLY, config.booking_credential_target());
    const nlohmann::ordered_json answer = client.fetch_bookings_readonly();
    // Bookings are counted only when the answer is an object whose booking_list is an array. Any
    // other shape reports zero instead of failing.
    const auto list = answer.is_object() ? answer.find("booking_list") : answer.end();
    const std::int64_t seen =
        list != answer.end() && list->is_array() ? static_cast<std::int64_t>(list->size()) : 0;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    return {{{"ok", true}, {"bookings_seen", seen}, {"duration_ms", elapsed.count()}}, std::nullopt};
}

RouteAnswer credential_import_route(RouteContext& context) {
    // A body without source_target passes an empty string to the import.
    const std::string source_target = text_field(context.body, "source_target", "");
    const std::string user_name = core::import_booking_credential(source_target, core::load_config());
    return {{{"imported", true}, {"booking_username", user_name}}, std::nullopt};
}

// Every copy of the password (the store's, the payload's, the answer text's)
// is wiped once the answer is sent.
RouteAnswer credential_reveal_route(RouteContext&) {
    const core::AccountConfig config = core::load_config();
    const core::Credential stored = core::credential_values(config.booking_credential_target());
    // The third member is the secret flag of RouteAnswer.
    return {{{"username", stored.user_name}, {"password", stored.password.view()}}, std::nullopt, true};
}

}  // namespace quellmar::web
