// Reading the personal account's booking list and keeping the stored booked
// journeys in step with it. A read within five minutes of the last one is
// answered from the database, so repeated requests cost no network traffic.
#pragma once

#include "core/bookings/online_booking_result.hpp"
#include "core/database/database_files.hpp"
#include "core/database/split_migration.hpp"  // ONLINE_SOURCE_TYPE
#include "core/gateway/gateway_client.hpp"
#include "core/settings/account_config.hpp"
#include "frame/clock.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace quellmar::core {

inline constexpr std::int64_t ONLINE_BOOKING_CACHE_SECONDS = 300;
inline constexpr std::string_view ONLINE_SOURCE_REF = "meineFähre / Meine Buchungen";
inline constexpr std::string_view ONLINE_SOURCE_LABEL = "Online angezeigt";
inline constexpr std::string_view ONLINE_IMPORT_REF = "meineFähre";

// The read's outside world; the defaults are the real ones.
struct OnlineBookingServices {
    GatewayClientServices gateway;
    // Wall clock for the cache age, "today" and the import run's stamps.
    std::function<frame::Clock::time_point()> now = [] { return frame::Clock::now(); };
};

// The counts of the stored active online journeys when the last online
// import run finished less than ONLINE_BOOKING_CACHE_SECONDS before `now`
// (duration_ms left 0); none otherwise.
std::optional<OnlineBookingResult> cached_online_booking_counts(const std::filesystem::path& db,
                                                                frame::Clock::time_point now);

// Serves the cache or reads online: saves every listed crossing, deactivates
// the online journeys no longer listed and records an import run. Gateway
// errors pass unchanged, before anything is written. Without a config the
// settings are loaded.
OnlineBookingResult refresh_online_bookings(const std::optional<AccountConfig>& config = std::nullopt,
                                            const std::filesystem::path& db = reservation_db_path(),
                                            const OnlineBookingServices& services = {});

}  // namespace quellmar::core
