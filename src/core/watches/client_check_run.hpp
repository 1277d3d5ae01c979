// One scheduled check as the task scheduler starts it (quellmar --client-check):
// a task run around the due-watch check, a desktop notice for every departure
// that became free, and one German line on how it went.
#pragma once

#include "core/settings/account_config.hpp"
#include "core/watches/due_watches.hpp"
#include "platform/desktop_notification.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quellmar::core {

// What a run needs of the world; the defaults are the real ones.
struct ClientCheckServices {
    std::function<AccountConfig()> load_settings = [] { return load_config(); };
    // Fetches and stores one booked day-route with the personal account of
    // the settings into the database; refresh_booked_timetable when empty.
    std::function<void(const AccountConfig&, std::string_view travel_date, std::string_view origin,
                       std::string_view destination, const std::filesystem::path& db)>
        refresh;
    // send_desktop_notice when empty.
    std::function<platform::NoticeDelivery(const platform::DesktopNotice&)> notify;
};

struct ClientCheckOutcome {
    int exit_status = 0;  // 0 finished (day-route errors included), 1 the check itself failed
    std::string line;     // the run's one line for standard output or, on failure, the error stream
};

// "3 Wünsche geprüft, 1 Abfahrt frei geworden, 0 Fehler", with the notices
// that could not be delivered added when there are any.
std::string client_check_summary(std::int64_t due, std::int64_t became_free, std::int64_t errors,
                                 std::int64_t undelivered);

// Opens a task run under CLIENT_TASK_NAME, checks the due watches, delivers
// the notices, marks the delivered ones and always closes the run.
ClientCheckOutcome run_client_check(const ClientCheckServices& services = {},
                                    const std::filesystem::path& db = reservation_db_path());

}  // namespace quellmar::core
