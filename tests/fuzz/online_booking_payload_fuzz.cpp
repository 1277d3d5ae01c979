// The booking list is the operator's answer, shaped however the portal
// likes; parse_online_booking_payload walks it as a tree. The input is the
// answer's JSON text.
#include <cstdint>
#include <set>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "core/bookings/iso_date.hpp"
#include "core/bookings/online_booking_payload.hpp"
#include "frame/iso_time.hpp"
#include "fuzz_support.hpp"

using nlohmann::ordered_json;
using namespace quellmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ordered_json payload = ordered_json::parse(fuzz::as_text(data, size), nullptr, false);
    if (payload.is_discarded()) return 0;

    const std::vector<core::ParsedJourney> journeys = core::parse_online_booking_payload(payload);
    std::set<std::tuple<std::string, std::string, std::string, std::string, std::string>> seen;
    for (const core::ParsedJourney& journey : journeys) {
        // Only crossings with a readable day and both harbors are taken.
        QUELLMAR_FUZZ_CHECK(frame::parse_iso_date(journey.departure_date).has_value());
        QUELLMAR_FUZZ_CHECK(core::iso_date(journey.departure_date) == journey.departure_date);
        QUELLMAR_FUZZ_CHECK(!journey.origin_name.empty() && !journey.destination_name.empty());
        QUELLMAR_FUZZ_CHECK(journey.is_return == "0" || journey.is_return == "1");
        // Each crossing once.
        QUELLMAR_FUZZ_CHECK(seen.emplace(journey.booking_number, journey.departure_date, journey.departure_time,
                                         journey.origin_name, journey.destination_name)
                                .second);
        // The journeys are stored and sent as JSON: every text must survive that.
        (void)core::to_json(journey).dump();
    }
    QUELLMAR_FUZZ_CHECK(core::parse_online_booking_payload(payload) == journeys);
    return 0;
}
