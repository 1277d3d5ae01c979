/*
 * Builds the JSON of booked journeys: each active booking row with its harbor codes, the stored
 * sailings for its date and route, and the newest fetch time among them. place_of resolves each
 * row's date and harbors once. booking_payload then gathers the day-routes of all rows that have
 * one, reads their sailings in a single database call and joins them back to the rows by index.
 * Rows without a readable date or known harbors still appear, with an empty sailings array and an
 * empty query_checked_at.
 */
#include "web/routes/booking_payload.hpp"

#include <algorithm>

#include "core/bookings/booking_list.hpp"
#include "core/database/database_files.hpp"
#include "core/vocabulary/harbors.hpp"
#include "frame/iso_time.hpp"

namespace quellmar::web {
namespace {

// A booking row's day-route, when its date reads and both harbors are known.
struct BookingPlace {
    bool iso_date = false;
    std::string origin;
    std::string destination;
    core::DayRouteKey day_route;
    // An empty harbor code counts as unknown and leaves the row without a route.
    bool has_route() const { return iso_date && !origin.empty() && !destination.empty(); }
};

BookingPlace place_of(const core::BookingRow& row) {
    BookingPlace place;
    const auto date = frame::parse_iso_date(row.departure_date);
    // On an unreadable date iso_date stays false, so the entry later gets neither harbor codes nor
    // sailings.
    if (!date) return place;
    place.iso_date = true;
    place.origin = core::harbor_code_from_name(row.origin_name);
    place.destination = core::harbor_code_from_name(row.destination_name);
    // The key holds the reformatted date rather than the row's raw departure_date text.
    place.day_route = {frame::format_iso_date(*date), place.origin, place.destination};
    return place;
}

// Avoids regrowing an object whose members are large: the ordered object
// copies (not moves) its members when it grows.
void reserve_members(nlohmann::ordered_json& object, std::size_t count) {
    object.get_ref<nlohmann::ordered_json::object_t&>().reserve(count);
}

}  // namespace

std::string query_checked_at(std::span<const core::StoredSailing> sailings) {
    std::string newest;
    for (const core::StoredSailing& sailing : sailings) newest = std::max(newest, sailing.fetched_at);
    return newest;
}

nlohmann::ordered_json sailings_json(std::span<const core::StoredSailing> sailings) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    rows.get_ref<nlohmann::ordered_json::array_t&>().reserve(sailings.size());
    for (const core::StoredSailing& sailing : sailings) rows.push_back(core::to_json(sailing));
    return rows;
}

nlohmann::ordered_json booking_payload(const std::optional<core::AccountConfig>& config) {
    // A config passed in by the caller spares a second read of the settings.
    const core::AccountConfig settings = config ? *config : core::load_config();
    const std::filesystem::path db = core::reservation_db_path();
    const std::vector<core::BookingRow> rows = core::get_bookings(
        {.departure_date = std::nullopt, .active_only = true, .history_days = settings.booking_history_days()}, db);

    std::vector<BookingPlace> places;
    places.reserve(rows.size());
    std::vector<core::DayRouteKey> day_routes;
    for (const core::BookingRow& row : rows) {
        places.push_back(place_of(row));
        if (places.back().has_route()) day_routes.push_back(places.back().day_route);
    }
    // One read for every day-route: outward and return journeys often share one.
    const auto stored = core::get_sailings_of_day_routes(day_routes, db);

    nlohmann::ordered_json payload = nlohmann::ordered_json::array();
    payload.get_ref<nlohmann::ordered_json::array_t&>().reserve(rows.size());
    // places was filled in the same order as rows, so one index pairs each row with its place.
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const BookingPlace& place = places[index];
        nlohmann::ordered_json entry = core::to_json(rows[index]);
        // At most four members are added below: origin_code, destination_code, sailings and
        // query_checked_at.
        reserve_members(entry, entry.size() + 4);
        if (place.iso_date) {
            entry["origin_code"] = place.origin;
            entry["destination_code"] = place.destination;
        }
        if (place.has_route()) {
            // The key of every row with a route went into the single read, so the lookup expects
            // an entry for it.
            const std::vector<core::StoredSailing>& sailings = stored.at(place.day_route);
            entry["sailings"] = sailings_json(sailings);
            entry["query_checked_at"] = query_checked_at(sailings);
        } else {
            entry["sailings"] = nlohmann::ordered_json::array();
            entry["query_checked_at"] = "";
        }
        // Moving the entry avoids copying its sailings array into the payload.
        payload.push_back(std::move(entry));
    }
    return payload;
}

}  // namespace quellmar::web
