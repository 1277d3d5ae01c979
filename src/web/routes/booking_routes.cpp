/*
 * Serves the booking routes: reading bookings online, the sailings of one booking with an optional
 * refresh, starting the check of all bookings as a job, and reading a job's record.
 * schedule_for_booking finds the booking among the active rows and resolves its date and harbors.
 * It then either returns the stored sailings or fetches fresh ones when the refresh window allows
 * it. Lookup and validation failures throw ValidationError, which leaves the error answer to the
 * request handler.
 */
#include "web/routes/booking_routes.hpp"

#include <algorithm>

#include "core/bookings/booked_timetable_check.hpp"
#include "core/bookings/booked_timetable_refresh.hpp"
#include "core/bookings/booking_list.hpp"
#include "core/bookings/online_booking_refresh.hpp"
#include "core/database/database_files.hpp"
#include "core/gateway/coverage.hpp"
#include "core/settings/account_config.hpp"
#include "core/vocabulary/harbors.hpp"
#include "frame/errors.hpp"
#include "frame/iso_time.hpp"
#include "frame/utf8.hpp"
#include "web/field_conversion.hpp"
#include "web/jobs.hpp"
#include "web/routes/booking_payload.hpp"
#include "web/web_state.hpp"

namespace quellmar::web {
namespace {

// "/api/bookings/{id}/schedule": the fourth "/"-separated component.
std::string_view booking_path_component(std::string_view path) {
    // Skips three slashes: in "/api/bookings/42/schedule" they stand before "api", "bookings" and
    // "42", so start lands on "42". A path with fewer slashes gives an empty component.
    std::size_t start = 0;
    for (int skipped = 0; skipped < 3; ++skipped) {
        const auto slash = path.find('/', start);
        if (slash == std::string_view::npos) return {};
        start = slash + 1;
    }
    const auto end = path.find('/', start);
    // Without a further slash the rest of the path is the component.
    return path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace

nlohmann::ordered_json schedule_for_booking(std::int64_t booking_id, bool refresh) {
    const std::filesystem::path db = core::reservation_db_path();
    // Only active rows are searched, so an inactive booking's id gives the not-found error.
    const std::vector<core::BookingRow> rows = core::get_bookings({.departure_date = std::nullopt, .active_only = true, .history_days = std::nullopt}, db);
    const auto booking =
        std::ranges::find_if(rows, [&](const core::BookingRow& row) { return row.id == booking_id; });
    if (booking == rows.end()) throw ValidationError("Die gebuchte Fahrt wurde nicht gefunden.");

    const auto date = frame::parse_iso_date(booking->departure_date);
    if (!date) {
        throw ValidationError("Das Reisedatum \u201E" + frame::sanitize_utf8(booking->departure_date) +
                              "\u201C ist kein gültiges Datum.");
    }
    const std::string travel_date = frame::format_iso_date(*date);
    const std::string origin = core::harbor_code_from_name(booking->origin_name);
    const std::string destination = core::harbor_code_from_name(booking->destination_name);
    if (origin.empty() || destination.empty()) {
        throw ValidationError("Die Häfen dieser gebuchten Fahrt konnten nicht zugeordnet werden.");
    }

    const core::AccountConfig config = core::load_config();
    // The window is in minutes and is divided by 60.0 for the freshness test, so 90 minutes
    // becomes 1.5.
    const int window = core::booked_refresh_minutes(config.for_me_mode());
    std::vector<core::StoredSailing> sailings = core::get_sailings(travel_date, origin, destination, db);
    bool refreshed = false;
    bool cache_limit_used = false;
    if (refresh) {
        // In for-me mode the refresh always runs. Otherwise it runs only when the stored coverage
        // is not fresh within the window, and a refused refresh is reported as cache_limit_used
        // with the stored sailings.
        const bool allowed = config.for_me_mode() ||
                             !core::coverage_is_fresh(travel_date, origin, destination, window / 60.0, db);
        if (allowed) {
            sailings = core::refresh_booked_timetable(travel_date, origin, destination, core::load_config(), db);
            refreshed = true;
        } else {
            cache_limit_used = true;
        }
    }

    nlohmann::ordered_json answer;
    answer["booking_id"] = booking_id;
    answer["sailings"] = sailings_json(sailings);
    answer["query_checked_at"] = query_checked_at(sailings);
    answer["refreshed_online"] = refreshed;
    answer["cache_limit_used"] = cache_limit_used;
    // The window is returned whether or not a refresh was asked for.
    answer["refresh_minutes"] = window;
    return answer;
}

// Refreshes the bookings from the operator first, so the rebuilt booking payload in the same
// answer already reflects the refresh.
RouteAnswer read_online_route(RouteContext&) {
    const core::AccountConfig config = core::load_config();
    const core::OnlineBookingResult result = core::refresh_online_bookings(config, core::reservation_db_path());
    nlohmann::ordered_json answer;
    answer["result"] = core::to_json(result);
    answer["bookings"] = booking_payload();
    return {std::move(answer), std::nullopt};
}

RouteAnswer schedule_route(RouteContext& context) {
    const std::int64_t booking_id = path_id(booking_path_component(context.path));
    // A body without "refresh" asks for a refresh.
    const bool refresh = flag_field(context.body, "refresh", true);
    return {schedule_for_booking(booking_id, refresh), std::nullopt};
}

RouteAnswer booked_check_route(RouteContext& context) {
    return {{{"job_id", start_booked_check(context.state)}}, std::nullopt};
}

// Answers 404 with JOB_NOT_FOUND when no job has that id. Otherwise it returns the record without
// started_monotonic, under the table's success status.
RouteAnswer job_route(RouteContext& context) {
    const std::string id(last_path_component(context.path));
    std::optional<nlohmann::ordered_json> record = job(context.state, id);
    if (!record) return {{{"error", JOB_NOT_FOUND}}, 404};
    record->erase("started_monotonic");
    return {std::move(*record), std::nullopt};
}

}  // namespace quellmar::web
