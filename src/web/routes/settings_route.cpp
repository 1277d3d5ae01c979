/*
 * Reads the settings form from the request body and saves account and settings in one
 * save_account_settings call. The answer reports the values the call returned, not the values that
 * were sent.
 */
#include "web/routes/settings_route.hpp"

#include "core/credentials/credential_store.hpp"
#include "core/settings/account_config.hpp"
#include "core/settings/account_settings.hpp"
#include "frame/secret_text.hpp"
#include "frame/utf8.hpp"
#include "web/field_conversion.hpp"

namespace quellmar::web {

RouteAnswer settings_route(RouteContext& context) {
    const core::AccountConfig config = core::load_config();
    // The schedule account is not on the form, so its user name is read back from the credential
    // store and saved unchanged.
    const std::string schedule_user = core::credential_username(config.schedule_credential_target());
    const std::string booking_user = frame::trim_unicode(text_field(context.body, "booking_username", ""));
    // An absent password field becomes an empty text. The save is passed only a view of the
    // SecretText, which lives until this function returns.
    const frame::SecretText booking_password(text_field(context.body, "booking_password", ""));
    const core::AccountConfig saved = core::save_account_settings({
        .schedule_username = schedule_user,
        .booking_username = booking_user,
        .booking_password = booking_password.view(),
        .booking_history_days = whole_number_field(context.body, "booking_history_days", 0),
        .watch_interval_minutes =
            whole_number_field(context.body, "watch_interval_minutes", config.watch_interval_minutes()),
        .expert_mode = flag_field(context.body, "expert_mode", false),
        .for_me_mode = flag_field(context.body, "for_me_mode", false),
        .config = config,
    });
    nlohmann::ordered_json answer;
    answer["saved"] = true;
    // These come from the config that the save returned, so any value the save adjusted shows here
    // instead of the request's value.
    answer["booking_history_days"] = saved.booking_history_days();
    answer["watch_interval_minutes"] = saved.watch_interval_minutes();
    answer["expert_mode"] = saved.expert_mode();
    answer["for_me_mode"] = saved.for_me_mode();
    return {std::move(answer), std::nullopt};
}

}  // namespace quellmar::web
