// The due-watch check of the scheduled client task. Statuses are taken from
// whatever sailing is stored, so a day-route whose refresh failed still gets
// its last known status.
#include "core/watches/due_watches.hpp"

#include "core/bookings/booked_departures.hpp"
#include "core/database/connection.hpp"
#include "core/database/initialize.hpp"
#include "core/gateway/account_role.hpp"
#include "core/vocabulary/clock_values.hpp"
#include "core/watches/watch_store.hpp"
#include "frame/clock.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <set>
#include <tuple>

namespace quellmar::core {

namespace {

// Recorded as that day-route's error when no booking covers the watched day and route.
constexpr std::string_view UNBOOKED_ROUTE_MESSAGE = "Der Reservierer prüft nur vorgemerkte Abfahrten zu gebuchten Fahrten.";

frame::DateTime current_moment(const std::optional<frame::DateTime>& now) {
    // Without a given moment, the local wall clock is used.
    if (!now) return frame::local_datetime(frame::Clock::now());
    // A given moment without an offset is read as local time and turned back into a local
    // date-time, so departure_moment can copy its offset.
    if (!now->utc_offset_seconds) return frame::local_datetime(frame::to_time_point(*now));
    return *now;
}

// The watch's day at its clock, in the offset of the current moment.
std::optional<frame::Clock::time_point> departure_moment(const AvailabilityWatch& watch, const frame::DateTime& now) {
    // A travel date or departure time that cannot be read gives none, and select_due then ends the
    // watch as expired.
    const std::optional<frame::Date> day = frame::parse_iso_date(watch.travel_date);
    const std::optional<ClockTime> clock = clock_parts(watch.departure_time);
    if (!day || !clock) return std::nullopt;
    frame::DateTime moment;
    moment.date = *day;
    moment.hour = clock->hour;
    moment.minute = clock->minute;
    // The departure is given the offset of the current moment, so both time points are compared in
    // the same offset.
    moment.utc_offset_seconds = now.utc_offset_seconds;
    return frame::to_time_point(moment);
}

bool is_due(const AvailabilityWatch& watch, frame::Clock::time_point now) {
    // A watch that was never checked, or whose last stamp cannot be read, is always due.
    if (watch.last_checked_at.empty()) return true;
    // A stamp without offset is local time (to_time_point reads it so).
    const std::optional<frame::DateTime> last = frame::parse_iso_datetime(watch.last_checked_at);
    if (!last) return true;
    // The watch's own interval is raised to the server minimum when it is smaller. With a
    // 30-minute interval and a last check at 10:00, the watch is not yet due at 10:29 and is due
    // at 10:30.
    const std::int64_t interval = std::max(WISH_SERVER_MIN_INTERVAL_MINUTES, watch.interval_minutes);
    return now - frame::to_time_point(*last) >= std::chrono::minutes(interval);
}

void end_expired(const std::vector<std::int64_t>& ids, const std::filesystem::path& db) {
    // All expired watches get the same stamp and are updated through one prepared statement.
    ClosingConnection connection = connect_db(db);
    const std::string stamp = frame::now_iso();
    Statement update = connection.prepare("UPDATE availability_watches SET active = 0, updated_at = ? WHERE id = ?");
    for (const std::int64_t id : ids) {
        // The statement is reset before each new binding so it can run again.
        update.reset();
        update.bind_all(stamp, id);
        update.run();
    }
}

std::vector<AvailabilityWatch> select_due(const frame::DateTime& now, const std::filesystem::path& db) {
    const frame::Clock::time_point now_point = frame::to_time_point(now);
    std::vector<AvailabilityWatch> due;
    std::vector<std::int64_t> expired;
    for (AvailabilityWatch& watch : get_availability_watches(std::nullopt, true, db)) {
        const std::optional<frame::Clock::time_point> departure = departure_moment(watch, now);
        // A departure at or before now ends the watch whether or not it is due, and such a watch
        // is never checked.
        if (!departure || *departure <= now_point) {
            expired.push_back(watch.id);
        } else if (is_due(watch, now_point)) {
            due.push_back(std::move(watch));
        }
    }
    // The database is only opened for the update when at least one watch expired.
    if (!expired.empty()) end_expired(expired, db);
    return due;
}

}  // namespace

nlohmann::ordered_json to_json(const WatchCheckResult& result) {
    nlohmann::ordered_json json;
    json["due_watches"] = result.due_watches;
    json["checked_routes"] = result.checked_routes;
    // became_available is set to an empty array first, so it appears as an array even when nothing
    // became free.
    json["became_available"] = nlohmann::ordered_json::array();
    for (const AvailabilityWatch& watch : result.became_available) json["became_available"].push_back(to_json(watch));
    json["errors"] = result.errors;
    return json;
}

std::vector<AvailabilityWatch> due_availability_watches(std::optional<frame::DateTime> now,
                                                        const std::filesystem::path& db) {
    // Has the same side effect as the check: expired watches are set inactive.
    return select_due(current_moment(now), db);
}

WatchCheckResult check_due_availability_watches(const AccountConfig& /*config*/, const BookedTimetableRefresher& refresh,
                                                std::optional<frame::DateTime> now, const std::filesystem::path& db) {
    const std::vector<AvailabilityWatch> due = select_due(current_moment(now), db);
    WatchCheckResult result;
    result.due_watches = static_cast<std::int64_t>(due.size());

    // The set holds each day-route once, in sorted order. Three watches on the same day and route
    // cause one refresh.
    std::set<std::tuple<std::string, std::string, std::string>> day_routes;
    for (const AvailabilityWatch& watch : due) day_routes.emplace(watch.travel_date, watch.origin, watch.destination);
    for (const auto& [travel_date, origin, destination] : day_routes) {
        try {
            // Checked per day-route inside the try, so an unbooked day-route is recorded as an
            // error like a failed refresh, and the other day-routes still run.
            if (!is_booked_route_day(travel_date, origin, destination, db)) {
                throw RoleViolation(std::string(UNBOOKED_ROUTE_MESSAGE));
            }
            refresh(travel_date, origin, destination);
            // Counts only day-routes that were refreshed without an exception.
            ++result.checked_routes;
        } catch (const std::exception& error) {
            result.errors.push_back(fmt::format("{} {}-{}: {}", travel_date, origin, destination, error.what()));
        }
    }

    // One stamp serves as last check, first-free time and update time for every watch of this run.
    const std::string stamp = frame::now_iso();
    ClosingConnection connection = connect_db(db);
    // The immediate transaction is started before any sailing is read or any watch is updated.
    connection.begin_immediate();
    Statement sailing = connection.prepare(
        "SELECT status_code, status FROM sailings WHERE travel_date = ? AND origin = ? AND destination = ? "
        "AND departure_time = ? ORDER BY id LIMIT 1");
    Statement update = connection.prepare(
        "UPDATE availability_watches SET last_checked_at = ?, last_status_code = ?, last_status = ?, "
        "became_available_at = CASE WHEN ? THEN ? ELSE became_available_at END, updated_at = ? WHERE id = ?");
    for (const AvailabilityWatch& watch : due) {
        sailing.reset();
        sailing.bind_all(watch.travel_date, watch.origin, watch.destination, watch.departure_time);
        // A watch with no stored sailing is skipped entirely: its last check stays unchanged, so
        // it is due again on the next run, and it is not reported.
        if (!sailing.step()) continue;
        // The columns are copied into strings before the reset below ends the row.
        const std::string status_code = sailing.text(0);
        const std::string status = sailing.text(1);
        sailing.reset();

        // Only the exact code "OK" counts as free. Every other code, such as "DEP30" or "OVB",
        // only updates the stored status.
        const bool free = status_code == "OK";
        const bool first_time_free = free && watch.became_available_at.empty();
        update.reset();
        // The CASE sets became_available_at only when the watch is free for the first time (flag
        // 1), and keeps the earlier stamp otherwise (flag 0).
        update.bind_all(stamp, status_code, status, first_time_free ? 1 : 0, stamp, stamp, watch.id);
        update.run();
        // A free watch is reported on every run until a notice is marked sent. The reported copy
        // carries the status just read, because `due` holds the values from before this run.
        if (free && watch.notification_sent_at.empty()) {
            AvailabilityWatch reported = watch;
            reported.last_status_code = status_code;
            reported.last_status = status;
            result.became_available.push_back(std::move(reported));
        }
    }
    return result;
}

void mark_watch_notified(std::int64_t watch_id, const std::filesystem::path& db) {
    ClosingConnection connection = connect_db(db);
    // The database is initialised on this connection before the update.
    initialize_database(connection);
    const std::string stamp = frame::now_iso();
    // Setting active = 0 together with the notice stamp ends the watch after its first delivered
    // notice.
    connection.execute(
        "UPDATE availability_watches SET notification_sent_at = ?, updated_at = ?, active = 0 WHERE id = ?", stamp,
        stamp, watch_id);
}

}  // namespace quellmar::core
