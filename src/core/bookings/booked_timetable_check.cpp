// Walking the booked day-routes one after the other, on the job's thread.
#include "core/bookings/booked_timetable_check.hpp"

#include "core/bookings/booked_route_days.hpp"
#include "core/bookings/booked_timetable_refresh.hpp"
#include "core/gateway/coverage.hpp"
#include "core/gateway/timetable_store.hpp"
#include "frame/iso_time.hpp"

#include <chrono>
#include <exception>

namespace quellmar::core {

// Zero makes every booked timetable count as stale, so each one is read online.
int booked_refresh_minutes(bool for_me) { return for_me ? 0 : BOOKED_REFRESH_MINUTES; }

nlohmann::ordered_json to_json(const BookedCheckProgress& progress) {
    // Keys keep this insertion order in the output; the route fields are added only once a
    // day-route is done.
    nlohmann::ordered_json json{{"processed", progress.processed},
                                {"total", progress.total},
                                {"started_monotonic", progress.started_monotonic}};
    if (progress.date) json["date"] = *progress.date;
    if (progress.origin) json["origin"] = *progress.origin;
    if (progress.destination) json["destination"] = *progress.destination;
    return json;
}

nlohmann::ordered_json to_json(const BookedCheckEntry& entry) {
    return nlohmann::ordered_json{{"date", entry.date},
                                  {"origin", entry.origin},
                                  {"destination", entry.destination},
                                  {"sailings", entry.sailings}};
}

nlohmann::ordered_json to_json(const BookedCheckResult& result) {
    nlohmann::ordered_json json;
    // Without an online read, a fixed object with two zero counts stands in its place.
    json["online"] = result.online ? to_json(*result.online)
                                   : nlohmann::ordered_json{{"online_journeys", 0}, {"journeys_saved", 0}};
    json["booked_route_days"] = result.booked_route_days;
    json["checked"] = nlohmann::ordered_json::array();
    for (const BookedCheckEntry& entry : result.checked) json["checked"].push_back(to_json(entry));
    json["cached"] = nlohmann::ordered_json::array();
    for (const BookedCheckEntry& entry : result.cached) json["cached"].push_back(to_json(entry));
    json["errors"] = result.errors;
    return json;
}

BookedCheckResult check_booked_timetables(const BookedCheckOptions& options, const std::filesystem::path& db) {
    const AccountConfig config = options.config ? *options.config : load_config();
    BookedCheckResult result;
    // The online read runs first and gets the same db, so anything it stores there is already seen
    // by the booked_route_days call below.
    if (options.refresh_online) result.online = refresh_online_bookings(config, db, options.services);

    // future_only is true here, so past day-routes are never refreshed; the history window comes
    // from the settings.
    const std::vector<BookedRouteDay> route_days = booked_route_days(config.booking_history_days(), true, db);
    result.booked_route_days = static_cast<std::int64_t>(route_days.size());

    BookedCheckProgress progress;
    progress.total = result.booked_route_days;
    // Taken once from the steady clock, in seconds, and repeated unchanged in every report.
    progress.started_monotonic =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // The first report goes out before any work: processed 0 and no route fields.
    if (options.progress) options.progress(progress);

    for (const BookedRouteDay& route_day : route_days) {
        const std::string date = frame::format_iso_date(route_day.travel_date);
        // Each day-route has its own try, so one failure is recorded and the loop moves on to the
        // next.
        try {
            // With force_refresh (the default) the store is never consulted; otherwise fresh
            // coverage within max_age_hours is served from the store without a network call.
            if (!options.force_refresh &&
                coverage_is_fresh(date, route_day.origin, route_day.destination, options.max_age_hours, db)) {
                const auto sailings = get_sailings(date, route_day.origin, route_day.destination, db);
                result.cached.push_back(BookedCheckEntry{date, route_day.origin, route_day.destination,
                                                         static_cast<std::int64_t>(sailings.size())});
            } else {
                const auto sailings = refresh_booked_timetable(date, route_day.origin, route_day.destination, config,
                                                               db, options.services.gateway);
                result.checked.push_back(BookedCheckEntry{date, route_day.origin, route_day.destination,
                                                          static_cast<std::int64_t>(sailings.size())});
            }
        } catch (const std::exception& error) {
            // The message follows the form date, space, origin-destination, colon, message.
            result.errors.push_back(date + " " + route_day.origin + "-" + route_day.destination + ": " + error.what());
        }
        // Progress advances after success and after failure alike, so processed always reaches
        // total at the end.
        ++progress.processed;
        progress.date = date;
        progress.origin = route_day.origin;
        progress.destination = route_day.destination;
        if (options.progress) options.progress(progress);
    }
    return result;
}

}  // namespace quellmar::core
