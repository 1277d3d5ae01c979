// What a booking read reports, fresh from the gateway or from the cache;
// the web bridge shows it and the batch check passes it on.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>

namespace quellmar::core {

struct OnlineBookingResult {
    std::int64_t online_bookings = 0;
    std::int64_t online_journeys = 0;
    std::int64_t future_bookings = 0;
    std::int64_t future_journeys = 0;
    std::int64_t journeys_saved = 0;
    std::int64_t journeys_deactivated = 0;
    std::int64_t duration_ms = 0;
    std::int64_t cache_age_seconds = 0;
    std::int64_t cache_remaining_seconds = 0;
    std::int64_t served_from_cache = 0;

    bool operator==(const OnlineBookingResult&) const = default;
};

// The fields in the order above.
inline nlohmann::ordered_json to_json(const OnlineBookingResult& result) {
    return nlohmann::ordered_json{{"online_bookings", result.online_bookings},
                                  {"online_journeys", result.online_journeys},
                                  {"future_bookings", result.future_bookings},
                                  {"future_journeys", result.future_journeys},
                                  {"journeys_saved", result.journeys_saved},
                                  {"journeys_deactivated", result.journeys_deactivated},
                                  {"duration_ms", result.duration_ms},
                                  {"cache_age_seconds", result.cache_age_seconds},
                                  {"cache_remaining_seconds", result.cache_remaining_seconds},
                                  {"served_from_cache", result.served_from_cache}};
}

}  // namespace quellmar::core
