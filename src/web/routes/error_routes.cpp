/*
 * Records front-end errors and builds support reports. error_log_route shortens the message,
 * stores it as the state's last error and logs it under the front-end component.
 * error_report_route later writes that last error into a report file together with database
 * integrity and task-count diagnostics, then tries to prepare a mail carrying the file.
 */
#include "web/routes/error_routes.hpp"

#include "core/database/database_files.hpp"
#include "core/database/integrity.hpp"
#include "frame/error_report.hpp"
#include "frame/log.hpp"
#include "frame/mail_draft.hpp"
#include "frame/utf8.hpp"
#include "web/field_conversion.hpp"
#include "web/routes/task_routes.hpp"
#include "web/version.hpp"
#include "web/web_state.hpp"

namespace quellmar::web {
namespace {

constexpr std::string_view FRONTEND_COMPONENT = "Quellmar-WebApp";
constexpr std::string_view REPORT_APP_NAME = "Quellmar WebApp";

}  // namespace

std::string frontend_error_text(std::string_view message) {
    return frame::first_code_points(message, FRONTEND_ERROR_MAX_CHARACTERS);
}

RouteAnswer error_log_route(RouteContext& context) {
    // A body without a message records the default text. The stored text and the logged text are
    // the same shortened string.
    const std::string message = frontend_error_text(text_field(context.body, "message", "Unbekannter Fehler"));
    // Replaces any earlier last error, so a later report carries only the most recent one.
    context.state.set_last_error(message);
    frame::log(message, "ERROR", FRONTEND_COMPONENT);
    return {{{"logged", true}}, std::nullopt};
}

RouteAnswer error_report_route(RouteContext& context) {
    const core::DatabaseIntegrity integrity = core::database_integrity(core::reservation_db_path());
    const auto task_count = static_cast<long long>(client_task_entries(false).size());
    const std::filesystem::path report = frame::create_error_report({
        .last_error = context.state.last_error(),
        .app_name = std::string(REPORT_APP_NAME),
        .app_version = std::string(PROGRAM_VERSION),
        .diagnostics = {{"Datenbank fehlerfrei", integrity.ok},
                        {"Journalmodus", integrity.journal_mode},
                        {"Windows-Aufgaben", task_count}},
    });
    // attached holds what prepare_error_email returned. The answer reports prepared and the file
    // path whether or not the report got attached.
    const bool attached = frame::prepare_error_email(report);
    nlohmann::ordered_json answer;
    answer["prepared"] = true;
    answer["attached"] = attached;
    answer["report"] = report.string();
    return {std::move(answer), std::nullopt};
}

}  // namespace quellmar::web
