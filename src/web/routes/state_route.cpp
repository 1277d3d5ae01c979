/*
 * Builds the single JSON document behind the state route: app facts, CSRF token, bookings, wishes,
 * the client task, recent task runs, settings, account setup and interval choices. state_document
 * loads the config once and starts account_facts on another thread. The database parts are filled
 * on this thread in the meantime. The thread is then joined before settings and account_setup are
 * written, because both need its result. Keys are inserted in the order the front end receives
 * them.
 */
#include "web/routes/state_route.hpp"

#include <functional>
#include <future>

#include "core/credentials/credential_discovery.hpp"
#include "core/credentials/credential_store.hpp"
#include "core/database/database_files.hpp"
#include "core/settings/account_config.hpp"
#include "core/tasks/task_listing.hpp"
#include "core/vocabulary/watch_intervals.hpp"
#include "core/watches/task_runs.hpp"
#include "core/watches/watch_store.hpp"
#include "frame/clock.hpp"
#include "frame/iso_time.hpp"
#include "web/routes/booking_payload.hpp"
#include "web/routes/task_routes.hpp"
#include "web/version.hpp"
#include "web/web_state.hpp"

namespace quellmar::web {
namespace {

// Caps the task run history that is added to the document in expert mode.
constexpr std::int64_t STATE_TASK_RUN_LIMIT = 50;
// Sent unchanged to the front end as settings.credential_source.
constexpr std::string_view CREDENTIAL_SOURCE = "Windows-Anmeldeinformationsverwaltung";

nlohmann::ordered_json app_fields(const WebState& state) {
    return {{"name", APP_NAME},
            {"version", PROGRAM_VERSION},
            {"installation_id", state.installation_id()},
            {"today", frame::format_iso_date(frame::local_datetime(frame::Clock::now()).date)}};
}

// Lists one entry per allowed watch interval, in the order ALLOWED_WATCH_INTERVALS gives them,
// each with its minutes and its label.
nlohmann::ordered_json intervals() {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const int minutes : core::ALLOWED_WATCH_INTERVALS) {
        list.push_back({{"minutes", minutes}, {"label", core::interval_label(minutes)}});
    }
    return list;
}

struct AccountFacts {
    std::string booking_username;
    bool password_saved = false;
    nlohmann::ordered_json candidates = nlohmann::ordered_json::array();
};

// Candidates are gathered only when the stored booking account lacks a user name or a password, so
// a complete account answers with an empty list.
AccountFacts account_facts(const core::AccountConfig& config) {
    AccountFacts facts;
    {
        // The password is only looked at; it is wiped when this scope ends.
        const core::Credential stored = core::credential_values(config.booking_credential_target());
        facts.booking_username = stored.user_name;
        facts.password_saved = !stored.password.empty();
    }
    if (facts.booking_username.empty() || !facts.password_saved) {
        for (const auto& candidate : core::booking_credential_candidates(config)) {
            facts.candidates.push_back(core::to_json(candidate));
        }
    }
    return facts;
}

// The parts read from the reservation database and the task list, in the
// document's order.
void add_stored_parts(nlohmann::ordered_json& document, const WebState& state, const core::AccountConfig& config) {
    const std::filesystem::path db = core::reservation_db_path();
    document["bookings"] = booking_payload();

    nlohmann::ordered_json watches = nlohmann::ordered_json::array();
    // Wishes are read for this installation's id from the reservation database.
    for (const auto& watch : core::get_availability_watches(state.installation_id(), true, db)) {
        watches.push_back(core::to_json(watch));
    }
    document["watches"] = std::move(watches);
    // Passes false, so these entries leave out the runtime details that tasks_route adds in expert
    // mode.
    document["tasks"] = client_task_entries(false);

    nlohmann::ordered_json runs = nlohmann::ordered_json::array();
    // Without expert mode, task_runs is still present as an empty array.
    if (config.expert_mode()) {
        for (const auto& run : core::task_run_history(core::CLIENT_TASK_NAME, STATE_TASK_RUN_LIMIT, db)) {
            runs.push_back(core::to_json(run));
        }
    }
    document["task_runs"] = std::move(runs);
}

}  // namespace

nlohmann::ordered_json state_document(WebState& state) {
    const core::AccountConfig config = core::load_config();
    // The credential store answers over D-Bus; ask it while the databases are read.
    std::future<AccountFacts> account = std::async(std::launch::async, account_facts, std::cref(config));

    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    // Members are large: reserved, so the object never copies them to grow.
    document.get_ref<nlohmann::ordered_json::object_t&>().reserve(9);
    // The nine reserved members are app, csrf_token, bookings, watches, tasks, task_runs,
    // settings, account_setup and intervals. They are set in this order, and ordered_json keeps
    // that order in the output.
    document["app"] = app_fields(state);
    document["csrf_token"] = state.csrf_token();
    try {
        add_stored_parts(document, state, config);
    } catch (...) {
        // The credential store is asked first: its failure is the one to report.
        account.get();
        throw;
    }

    AccountFacts facts = account.get();
    // Setup counts as complete only with both a user name and a saved password, the same test
    // account_facts uses to decide whether to gather candidates.
    const bool complete = !facts.booking_username.empty() && facts.password_saved;
    document["settings"] = {{"booking_username", facts.booking_username},
                            {"password_saved", facts.password_saved},
                            {"booking_history_days", config.booking_history_days()},
                            {"watch_interval_minutes", config.watch_interval_minutes()},
                            {"credential_source", CREDENTIAL_SOURCE},
                            {"credential_target", config.booking_credential_target()},
                            {"expert_mode", config.expert_mode()},
                            {"for_me_mode", config.for_me_mode()}};
    // The candidates are moved out because facts is not used after this line.
    document["account_setup"] = {{"complete", complete}, {"credential_candidates", std::move(facts.candidates)}};
    document["intervals"] = intervals();
    return document;
}

RouteAnswer state_route(RouteContext& context) { return {state_document(context.state), std::nullopt}; }

}  // namespace quellmar::web
