// One day-route through the timetable account: booked check, store lookup,
// then sign-in, fetch and save.
#include "core/explorer/timetable_refresh.hpp"

#include "core/bookings/booked_departures.hpp"
#include "core/gateway/account_role.hpp"
#include "core/gateway/coverage.hpp"
#include "frame/errors.hpp"
#include "frame/iso_time.hpp"

#include <chrono>
#include <span>
#include <string>
#include <utility>

namespace quellmar::core {

nlohmann::ordered_json to_json(const TimetableRefresh& refresh) {
    // Each sailing goes through the StoredSailing to_json in vector order; sailings precede
    // fetched_online in the output.
    nlohmann::ordered_json sailings = nlohmann::ordered_json::array();
    for (const StoredSailing& sailing : refresh.sailings) sailings.push_back(to_json(sailing));
    nlohmann::ordered_json json;
    json["sailings"] = std::move(sailings);
    json["fetched_online"] = refresh.fetched_online;
    return json;
}

TimetableRefresh refresh_timetable(std::string_view travel_date, std::string_view origin,
                                   std::string_view destination, bool force,
                                   const std::optional<AccountConfig>& settings, const std::filesystem::path& db,
                                   GatewayClientServices services) {
    // A given settings value is copied; only without one is load_config called.
    const AccountConfig config = settings ? *settings : load_config();
    // The booked check receives the raw travel_date and runs before date validation or any client
    // construction, so nothing reaches the network for a booked day-route.
    if (is_booked_route_day(travel_date, origin, destination, db)) throw RoleViolation(std::string(BOOKED_DAY_ROUTE_REFUSAL));

    const std::optional<frame::Date> day = frame::parse_iso_date(travel_date);
    if (!day) throw ValidationError("Das Reisedatum ist kein gültiges Datum (JJJJ-MM-TT).");
    // Parsing then formatting normalizes the date, and that single form is used for the coverage
    // check, the save and the read-back.
    const std::string date = frame::format_iso_date(*day);

    // A covered day-route is served from the store with fetched_online false; force skips this and
    // always fetches.
    if (!force && has_coverage(date, origin, destination, db)) return {get_sailings(date, origin, destination, db), false};

    // The client takes a chrono year_month_day, so the parsed date's fields are converted one by
    // one.
    const std::chrono::year_month_day ymd{std::chrono::year{day->year},
                                          std::chrono::month{static_cast<unsigned>(day->month)},
                                          std::chrono::day{static_cast<unsigned>(day->day)}};
    GatewayClient client(AccountRole::SCHEDULE, config.schedule_credential_target(), std::move(services));
    const std::vector<SailingRow> rows = client.fetch_timetable(origin, destination, ymd);
    // The result is read back through get_sailings after saving rather than built from the fetched
    // rows, so both branches return the same stored form.
    save_timetable(date, origin, destination, std::span<const SailingRow>(rows), source_url(), db);
    return {get_sailings(date, origin, destination, db), true};
}

}  // namespace quellmar::core
