// Insert-or-refresh of one booked journey and its source.
#include "core/bookings/booking_journey_store.hpp"

#include "core/bookings/iso_date.hpp"
#include "core/database/connection.hpp"
#include "core/database/initialize.hpp"
#include "core/database/journey_key.hpp"
#include "core/vocabulary/harbors.hpp"
#include "frame/clock.hpp"

namespace quellmar::core {

// Builds the key exactly as save_booking_journey does from the same input, so a caller can find
// the row a save would write. An unreadable date gives "" and no key.
std::string booking_journey_key(const BookingJourneyInput& journey) {
    const std::string date = iso_date(journey.departure_date);
    if (date.empty()) return {};
    return journey_key(journey.booking_number, date, journey.departure_time, normalize_port(journey.origin_name),
                       normalize_port(journey.destination_name));
}

bool save_booking_journey(const BookingJourneyInput& journey, const std::filesystem::path& db) {
    const std::string date = iso_date(journey.departure_date);
    // The date is checked before any connection is opened, so an unreadable date writes nothing.
    if (date.empty()) return false;
    const std::string origin = normalize_port(journey.origin_name);
    const std::string destination = normalize_port(journey.destination_name);
    // The key uses the normalized harbor names, so two spellings that normalize_port maps to one
    // name update the same row.
    const std::string key = journey_key(journey.booking_number, date, journey.departure_time, origin, destination);
    const std::string imported_at = frame::now_iso();

    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    // The journey upsert, the id lookup and the source upsert all run inside this one write
    // transaction.
    connection.begin_immediate();
    // On conflict the identity columns and is_return keep their stored values. MAX means an
    // inactive input never clears an active row, while an active input revives a deactivated one:
    // stored 0 and input 1 give 1; stored 1 and input 0 give 1.
    connection.execute(
        "INSERT INTO booking_journeys (journey_key, booking_number, departure_date, departure_time, origin_name, "
        "destination_name, status, is_return, active, imported_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (journey_key) DO UPDATE SET status = excluded.status, "
        "active = MAX(booking_journeys.active, excluded.active), imported_at = excluded.imported_at",
        key, journey.booking_number, date, journey.departure_time, origin, destination, journey.status,
        journey.is_return ? 1 : 0, journey.active ? 1 : 0, imported_at);
    // The id is looked up by key because the update path inserts no row, so an inserted-row id
    // would not point at this journey.
    const std::int64_t journey_id = connection.query_integer("SELECT id FROM booking_journeys WHERE journey_key = ?", key);
    // A source is unique per journey, type and ref. A new source adds a row; the same source again
    // only refreshes its label and time.
    connection.execute(
        "INSERT INTO booking_sources (journey_id, source_type, source_ref, source_label, imported_at) "
        "VALUES (?, ?, ?, ?, ?) ON CONFLICT (journey_id, source_type, source_ref) DO UPDATE SET "
        "source_label = excluded.source_label, imported_at = excluded.imported_at",
        journey_id, journey.source_type, journey.source_ref, journey.source_label, imported_at);
    return true;
}

}  // namespace quellmar::core
