// The batch check over all future booked day-routes: refresh each timetable
// with the personal account (or serve it from the store while fresh) and
// report progress after every day-route, for the background job.
#pragma once

#include "core/bookings/online_booking_refresh.hpp"
#include "core/bookings/online_booking_result.hpp"
#include "core/database/database_files.hpp"
#include "core/settings/account_config.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quellmar::core {

inline constexpr int BOOKED_REFRESH_MINUTES = 10;

// The age limit below which a booked timetable is served from the store;
// 0 when the user wants every refresh online (for_me_mode).
int booked_refresh_minutes(bool for_me);

struct BookedCheckProgress {
    std::int64_t processed = 0;
    std::int64_t total = 0;
    double started_monotonic = 0.0;  // seconds; the same in every report
    // The day-route just finished; absent in the first report.
    std::optional<std::string> date;
    std::optional<std::string> origin;
    std::optional<std::string> destination;
};

// processed, total, started_monotonic, then date, origin, destination when present.
nlohmann::ordered_json to_json(const BookedCheckProgress& progress);

struct BookedCheckEntry {
    std::string date;
    std::string origin;
    std::string destination;
    std::int64_t sailings = 0;

    bool operator==(const BookedCheckEntry&) const = default;
};

nlohmann::ordered_json to_json(const BookedCheckEntry& entry);

struct BookedCheckResult {
    // None when no online read was asked for; it then shows as
    // {"online_journeys": 0, "journeys_saved": 0}.
    std::optional<OnlineBookingResult> online;
    std::int64_t booked_route_days = 0;
    std::vector<BookedCheckEntry> checked;
    std::vector<BookedCheckEntry> cached;
    // "2026-07-14 DEDAG-DEWYK: <message>" per failed day-route.
    std::vector<std::string> errors;
};

nlohmann::ordered_json to_json(const BookedCheckResult& result);

// The arguments of check_booked_timetables, by name.
struct BookedCheckOptions {
    std::optional<AccountConfig> config;  // none: the loaded settings
    bool refresh_online = true;
    bool force_refresh = true;
    double max_age_hours = 24.0;
    std::function<void(const BookedCheckProgress&)> progress;
    OnlineBookingServices services;
};

// Runs the online booking read when asked (its failure ends the check),
// then each future booked day-route in order; errors of a day-route are
// collected and the next one is still processed.
BookedCheckResult check_booked_timetables(const BookedCheckOptions& options = {},
                                          const std::filesystem::path& db = reservation_db_path());

}  // namespace quellmar::core
