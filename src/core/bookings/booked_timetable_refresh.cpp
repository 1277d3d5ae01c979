// The one way the personal account reads a timetable.
#include "core/bookings/booked_timetable_refresh.hpp"

#include "core/bookings/booked_departures.hpp"
#include "core/gateway/account_role.hpp"
#include "frame/errors.hpp"
#include "frame/iso_time.hpp"

#include <chrono>
#include <optional>
#include <utility>

namespace quellmar::core {

// The suffix marks stored rows as read through the booking account.
std::string booked_timetable_source() { return source_url() + std::string(BOOKED_TIMETABLE_SOURCE_SUFFIX); }

std::vector<StoredSailing> refresh_booked_timetable(std::string_view travel_date, std::string_view origin,
                                                    std::string_view destination, const AccountConfig& config,
                                                    const std::filesystem::path& db, GatewayClientServices services) {
    // Only day-routes of an active stored journey may be read; this opens its own connection and
    // initialises the schema.
    if (!is_booked_route_day(travel_date, origin, destination, db)) {
        throw RoleViolation("Diese Verbindung und dieser Tag gehören zu keiner gespeicherten gebuchten Fahrt.");
    }
    // A booked day is a stored ISO date, so it reads; the check stays for safety.
    const std::optional<frame::Date> day = frame::parse_iso_date(travel_date);
    if (!day) throw ValidationError("Das Reisedatum ist kein gültiges Datum.");
    // The stored date is formatted from the parsed day, not from the caller's text.
    const std::string date = frame::format_iso_date(*day);
    // The client takes the day as a chrono date, so the parsed fields are converted one by one.
    const std::chrono::year_month_day ymd{std::chrono::year{day->year}, std::chrono::month{static_cast<unsigned>(day->month)},
                                          std::chrono::day{static_cast<unsigned>(day->day)}};

    // The client runs in the read-only booking role with the credential target from the settings.
    GatewayClient client(AccountRole::BOOKING_READONLY, config.booking_credential_target(), std::move(services));
    const std::vector<SailingRow> rows = client.fetch_timetable_for_booked_journey(origin, destination, ymd, true);
    // The fetched rows are saved first and then read back, so the result is what the store now
    // holds for that day-route.
    save_timetable(date, origin, destination, std::span<const SailingRow>(rows), booked_timetable_source(), db);
    return get_sailings(date, origin, destination, db);
}

}  // namespace quellmar::core
