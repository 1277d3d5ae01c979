// The scheduled check's run: everything between the task scheduler starting
// the program and the process ending, so main only prints and exits.
#include "core/watches/client_check_run.hpp"

#include "core/bookings/booked_timetable_refresh.hpp"
#include "core/watches/task_runs.hpp"
#include "core/watches/watch_notice.hpp"
#include "frame/log.hpp"

#include <fmt/format.h>

#include <exception>

namespace quellmar::core {
namespace {

std::string counted(std::int64_t count, std::string_view one, std::string_view many) {
    // Only exactly 1 takes the singular, so 0 reads as plural, for example "0 Wünsche geprüft".
    return fmt::format("{} {}", count, count == 1 ? one : many);
}

}  // namespace

std::string client_check_summary(std::int64_t due, std::int64_t became_free, std::int64_t errors,
                                 std::int64_t undelivered) {
    std::string text = counted(due, "Wunsch geprüft", "Wünsche geprüft") + ", " +
                       counted(became_free, "Abfahrt frei geworden", "Abfahrten frei geworden") + ", " +
                       counted(errors, "Fehler", "Fehler");
    // The undelivered part is added only when at least one notice failed, so the usual line has
    // three parts.
    if (undelivered > 0) {
        text += ", " + counted(undelivered, "Benachrichtigung nicht zugestellt", "Benachrichtigungen nicht zugestellt");
    }
    return text;
}

ClientCheckOutcome run_client_check(const ClientCheckServices& services, const std::filesystem::path& db) {
    // The run is opened before the try, so both the success path and the catch close this same
    // run_id.
    const std::int64_t run_id = start_task_run(CLIENT_TASK_NAME, db);
    try {
        const AccountConfig config = services.load_settings();
        // Captures config by reference, and uses the injected refresh when one is set, otherwise
        // the real booked-timetable refresh.
        const BookedTimetableRefresher refresh = [&](std::string_view day, std::string_view origin,
                                                     std::string_view destination) {
            if (services.refresh) services.refresh(config, day, origin, destination, db);
            else refresh_booked_timetable(day, origin, destination, config, db);
        };
        // std::nullopt makes the check use the current moment as its time.
        const WatchCheckResult result = check_due_availability_watches(config, refresh, std::nullopt, db);
        // Day-route errors are only logged as warnings; the run continues and still exits with
        // status 0.
        for (const std::string& error : result.errors) frame::log("Prüfung: " + error, "WARNING");

        std::int64_t undelivered = 0;
        for (const AvailabilityWatch& watch : result.became_available) {
            const platform::DesktopNotice notice =
                watch_notice({watch.travel_date, watch.origin, watch.destination, watch.departure_time,
                              watch.last_status_code, watch.last_status});
            const platform::NoticeDelivery delivery =
                services.notify ? services.notify(notice) : platform::send_desktop_notice(notice);
            if (delivery.delivered) {
                // A delivered notice marks the watch notified, which also sets it inactive, so
                // later runs do not select it again.
                mark_watch_notified(watch.id, db);
            } else {
                // The watch stays active and unnotified; a later run reports it again.
                ++undelivered;
                frame::log(fmt::format("Benachrichtigung zu Wunsch {} nicht zugestellt: {}", watch.id, delivery.detail),
                           "WARNING");
            }
        }

        // The count of freed departures is every reported watch, delivered or not.
        const auto free_count = static_cast<std::int64_t>(result.became_available.size());
        const auto error_count = static_cast<std::int64_t>(result.errors.size());
        const std::string summary = client_check_summary(result.due_watches, free_count, error_count, undelivered);
        // The run counts as successful only when no day-route failed. Undelivered notices appear
        // only in the summary and do not change the success flag.
        finish_task_run(run_id, result.errors.empty(), result.due_watches, free_count, error_count, summary, db);
        frame::log("Prüfung beendet: " + summary);
        return {0, summary};
    } catch (const std::exception& error) {
        const std::string message = error.what();
        frame::log("Prüfung fehlgeschlagen: " + message, "ERROR");
        // A failure of the check itself closes the run as failed with zero counts and the error
        // text as its summary, and gives exit status 1.
        finish_task_run(run_id, false, 0, 0, 0, message, db);
        return {1, "Prüfung fehlgeschlagen: " + message};
    }
}

}  // namespace quellmar::core
