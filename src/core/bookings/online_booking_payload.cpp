// The walk over the booking-list answer; which names a field may go by is
// kept here in one place.
#include "core/bookings/online_booking_payload.hpp"

#include "core/bookings/first_value.hpp"
#include "core/bookings/iso_date.hpp"
#include "core/bookings/online_time.hpp"
#include "core/vocabulary/harbors.hpp"
#include "frame/utf8.hpp"

#include <optional>
#include <set>
#include <tuple>

namespace quellmar::core {

namespace {

using nlohmann::ordered_json;

// trips is walked separately from other members because its position supplies the trip index.
constexpr std::string_view TRIPS_KEY = "trips";

using Combination = std::tuple<std::string, std::string, std::string, std::string, std::string>;

// A name harbor_name knows is replaced by its display form; any other text is kept unchanged.
std::string harbor_display_name(std::string value) {
    if (const std::optional<std::string_view> name = harbor_name(value)) return std::string(*name);
    return value;
}

// A depth-first walk that appends crossings to the caller's vector. seen_ persists across visit
// calls on one walker.
class PayloadWalker {
public:
    explicit PayloadWalker(std::vector<ParsedJourney>& journeys) : journeys_(journeys) {}

    // Arrays are transparent: their elements inherit the same booking number and trip index.
    void visit(const ordered_json& value, const std::string& inherited_number, std::optional<std::size_t> trip_index) {
        if (value.is_array()) {
            for (const ordered_json& element : value) visit(element, inherited_number, trip_index);
            return;
        }
        if (!value.is_object()) return;

        // The nearest object carrying a booking number overrides the inherited one; without one,
        // the ancestor's number stays.
        std::string number = first_value(value, {"booking_number", "bookingNumber", "booking_no", "bookingNo", "number"});
        if (number.empty()) number = inherited_number;
        // Every non-empty object is tried as a crossing, including booking-level and deeply nested
        // ones. read_crossing drops those without a date or both harbors.
        if (!value.empty()) read_crossing(value, number, trip_index);

        const auto trips = value.find(TRIPS_KEY);
        // Over an object, the iteration yields its member values in order. The indexes count 0, 1,
        // 2…, so the first trip is the outward crossing.
        if (trips != value.end() && (trips->is_object() || trips->is_array())) {
            std::size_t index = 0;
            for (const ordered_json& trip : *trips) visit(trip, number, index++);
        }
        // Other members keep the current trip index, so objects nested under a trip stay outward
        // or return like that trip. trips is skipped here so it is not walked a second time
        // without indexes.
        for (const auto& [key, member] : value.items()) {
            if (key != TRIPS_KEY) visit(member, number, trip_index);
        }
    }

private:
    void read_crossing(const ordered_json& item, const std::string& number, std::optional<std::size_t> trip_index) {
        const std::string date_text =
            first_value(item, {"date", "departure_date", "departureDate", "travel_date", "travelDate"});
        // Only the first ten code points are read, so a date-time text whose first ten characters
        // are a YYYY-MM-DD date still yields that date.
        const std::string date = iso_date(frame::first_code_points(date_text, 10));
        if (date.empty()) return;
        const std::string origin = harbor_display_name(first_value(
            item, {"departure_harbor_name", "departureHarborName", "departure_harbor", "departureHarbor", "origin", "from"}));
        const std::string destination = harbor_display_name(first_value(
            item, {"arrival_harbor_name", "arrivalHarborName", "arrival_harbor", "arrivalHarbor", "destination", "to"}));
        const std::string time = online_time(first_value(item, {"departure_time", "departureTime", "time", "start_time"}));
        // Crossings found outside any trips member have no index and count as outward.
        const bool is_return = trip_index.has_value() && *trip_index > 0;
        std::string status = first_value(item, {"status_message", "statusMessage", "status", "state"});
        if (status.empty()) status = is_return ? ONLINE_RETURN_STATUS : ONLINE_STATUS;

        // Harbors are checked only after the date, and both must be present.
        if (origin.empty() || destination.empty()) return;
        // Deduplication uses display names, not normalized ones. A repeat of an already-seen
        // crossing is dropped, whichever root it came from.
        if (!seen_.insert(Combination{number, date, time, origin, destination}).second) return;
        // is_return is carried as the text "1" or "0".
        journeys_.push_back(ParsedJourney{number, date, time, origin, destination, std::move(status),
                                          is_return ? "1" : "0"});
    }

    std::vector<ParsedJourney>& journeys_;
    // Shared by all roots: a crossing listed under two roots counts once.
    std::set<Combination> seen_;
};

}  // namespace

// Every root key present is walked, in the order of ROOT_KEYS. Without any of them, or for a
// non-object payload, the whole payload is the single root.
std::vector<ParsedJourney> parse_online_booking_payload(const ordered_json& payload) {
    static constexpr std::string_view ROOT_KEYS[] = {"booking_list", "userBookingData", "bookings", "bookingData",
                                                     "reservations"};
    std::vector<const ordered_json*> roots;
    if (payload.is_object()) {
        for (const std::string_view key : ROOT_KEYS) {
            const auto found = payload.find(key);
            if (found != payload.end()) roots.push_back(&*found);
        }
    }
    if (roots.empty()) roots.push_back(&payload);

    std::vector<ParsedJourney> journeys;
    PayloadWalker walker(journeys);
    // Each root starts with no booking number and no trip index.
    for (const ordered_json* root : roots) walker.visit(*root, "", std::nullopt);
    return journeys;
}

}  // namespace quellmar::core
