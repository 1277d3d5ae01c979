/*
 * Route handlers for the single scheduled client task: list it, install it with an interval, and
 * delete it along with its legacy names. Each handler answers with the current entries from
 * client_task_entries, which asks list_project_tasks for CLIENT_TASK_NAME only. Installing also
 * stores the interval in the account settings.
 */
#include "web/routes/task_routes.hpp"

#include "core/credentials/credential_store.hpp"
#include "core/settings/account_config.hpp"
#include "core/settings/account_settings.hpp"
#include "core/tasks/task_install.hpp"
#include "core/tasks/task_listing.hpp"
#include "core/tasks/task_names.hpp"
#include "core/watches/task_runs.hpp"
#include "web/field_conversion.hpp"

namespace quellmar::web {

// 1440 minutes is one day. It is used when the install request carries no interval_minutes.
constexpr std::int64_t DEFAULT_TASK_INTERVAL_MINUTES = 1440;

nlohmann::ordered_json client_task_entries(bool include_runtime) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    const std::vector<std::string> names{std::string(core::CLIENT_TASK_NAME)};
    for (const core::TaskEntry& entry : core::list_project_tasks(names, include_runtime)) {
        entries.push_back(entry.to_json());
    }
    return entries;
}

RouteAnswer tasks_route(RouteContext&) {
    const core::AccountConfig config = core::load_config();
    // Runtime details are included only in expert mode.
    return {{{"tasks", client_task_entries(config.expert_mode())}}, std::nullopt};
}

RouteAnswer install_task_route(RouteContext& context) {
    const core::AccountConfig config = core::load_config();
    const std::int64_t interval = whole_number_field(context.body, "interval_minutes", DEFAULT_TASK_INTERVAL_MINUTES);
    // The task is installed before the settings are saved, so an install that throws leaves the
    // stored interval unchanged.
    core::install_client_watch_task(interval);

    // The interval becomes the default of new wishes; accounts stay as stored.
    const std::string schedule_user = core::credential_username(config.schedule_credential_target());
    const std::string booking_user = core::credential_username(config.booking_credential_target());
    core::save_account_settings({.schedule_username = schedule_user,
                                 .booking_username = booking_user,
                                 .booking_history_days = config.booking_history_days(),
                                 .watch_interval_minutes = interval,
                                 .expert_mode = config.expert_mode(),
                                 .for_me_mode = config.for_me_mode(),
                                 .config = config});
    return {{{"tasks", client_task_entries(false)}}, std::nullopt};
}

RouteAnswer delete_client_task_route(RouteContext&) {
    const bool deleted = core::delete_project_task(core::CLIENT_TASK_NAME, true);
    // The legacy names are deleted after the current one and their results are discarded, so
    // deleted reflects CLIENT_TASK_NAME alone.
    for (const std::string_view legacy : core::LEGACY_CLIENT_TASK_NAMES) core::delete_project_task(legacy, true);
    return {{{"deleted", deleted}, {"tasks", client_task_entries(false)}}, std::nullopt};
}

}  // namespace quellmar::web
