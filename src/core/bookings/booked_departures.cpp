// Answering "is this booked?" from the stored journeys: harbor names are
// mapped to codes here because journeys keep the names the operator sent.
#include "core/bookings/booked_departures.hpp"

#include "core/database/initialize.hpp"
#include "core/vocabulary/clock_values.hpp"
#include "core/vocabulary/harbors.hpp"
#include "frame/iso_time.hpp"

#include <optional>
#include <string>

namespace quellmar::core {

namespace {

// departure_minute: none asks for the day-route only.
bool has_booked_journey(ClosingConnection& connection, std::string_view travel_date, std::string_view origin,
                        std::string_view destination, std::optional<int> departure_minute) {
    // The bound date is formatted from the parsed day rather than taken from the caller's text.
    const std::optional<frame::Date> day = frame::parse_iso_date(travel_date);
    // An unreadable date returns false without touching the database.
    if (!day) return false;
    // Only the active journeys of that day are loaded; harbors and time are matched below, row by
    // row, and the first match ends the search.
    Statement statement = connection.prepare(
        "SELECT origin_name, destination_name, departure_time FROM booking_journeys "
        "WHERE active = 1 AND departure_date = ? ORDER BY id");
    statement.bind_all(frame::format_iso_date(*day));
    while (statement.step()) {
        // Both callers reject an empty origin or destination first, so an empty code mapped from a
        // name can never count as a match.
        if (harbor_code_from_name(statement.text(0)) != origin) continue;
        if (harbor_code_from_name(statement.text(1)) != destination) continue;
        // Without a minute, any journey on the day-route is enough.
        if (!departure_minute) return true;
        const std::optional<int> booked_minute = clock_minutes(statement.text(2));
        // Journeys whose time cannot be read are skipped instead of being counted as a match.
        if (booked_minute && *booked_minute == *departure_minute) return true;
    }
    return false;
}

}  // namespace

// The path overloads open their own connection and initialise the schema first; the connection
// overloads do neither.
bool is_booked_route_day(std::string_view travel_date, std::string_view origin, std::string_view destination,
                         const std::filesystem::path& db) {
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    return is_booked_route_day(connection, travel_date, origin, destination);
}

bool is_booked_route_day(ClosingConnection& connection, std::string_view travel_date, std::string_view origin,
                         std::string_view destination) {
    if (origin.empty() || destination.empty()) return false;
    return has_booked_journey(connection, travel_date, origin, destination, std::nullopt);
}

bool is_booked_departure(std::string_view travel_date, std::string_view origin, std::string_view destination,
                         std::string_view departure_time, const std::filesystem::path& db) {
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    return is_booked_departure(connection, travel_date, origin, destination, departure_time);
}

bool is_booked_departure(ClosingConnection& connection, std::string_view travel_date, std::string_view origin,
                         std::string_view destination, std::string_view departure_time) {
    if (origin.empty() || destination.empty()) return false;
    // An unreadable departure time returns false before any query is run.
    const std::optional<int> minute = clock_minutes(departure_time);
    if (!minute) return false;
    return has_booked_journey(connection, travel_date, origin, destination, minute);
}

}  // namespace quellmar::core
