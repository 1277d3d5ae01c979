// Re-checking the wished departures: which watches are due, ending those
// whose departure has passed, refreshing each due day-route once and taking
// every due watch's newest status from the stored sailings.
#pragma once

#include "core/database/database_files.hpp"
#include "core/settings/account_config.hpp"
#include "core/watches/watch_record.hpp"
#include "frame/iso_time.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar::core {

// No watch is checked more often than this, whatever interval it stores.
inline constexpr std::int64_t WISH_SERVER_MIN_INTERVAL_MINUTES = 5;

struct WatchCheckResult {
    std::int64_t due_watches = 0;
    std::int64_t checked_routes = 0;
    // Due watches found free whose notice is still outstanding.
    std::vector<AvailabilityWatch> became_available;
    // "<date> <origin>-<destination>: <message>" per failed day-route.
    std::vector<std::string> errors;
};

// due_watches, checked_routes, became_available (watch rows), errors.
nlohmann::ordered_json to_json(const WatchCheckResult& result);

// Fetches and stores the timetable of one booked day-route; the program
// passes refresh_booked_timetable with the check's settings and database.
using BookedTimetableRefresher =
    std::function<void(std::string_view travel_date, std::string_view origin, std::string_view destination)>;

// The active watches due for a check, in listing order; watches whose
// departure is not after `now` are ended on the way. `now` defaults to the
// local time; a moment without offset counts as local time.
std::vector<AvailabilityWatch> due_availability_watches(std::optional<frame::DateTime> now = {},
                                                        const std::filesystem::path& db = reservation_db_path());

// Refreshes every due day-route once (booked day-routes only; a failure is
// recorded and the next one follows), then writes each due watch's status
// from its stored sailing in one transaction. `config` is the settings
// snapshot the refresher was made with; it is not read here.
WatchCheckResult check_due_availability_watches(const AccountConfig& config, const BookedTimetableRefresher& refresh,
                                                std::optional<frame::DateTime> now = {},
                                                const std::filesystem::path& db = reservation_db_path());

// The notice has been delivered: the watch ends. An unknown id changes nothing.
void mark_watch_notified(std::int64_t watch_id, const std::filesystem::path& db = reservation_db_path());

}  // namespace quellmar::core
