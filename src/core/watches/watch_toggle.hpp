// The one-click wish of the front end: a click on a sold-out departure wishes
// it, a second click on the same departure takes the wish back.
#pragma once

#include "core/database/database_files.hpp"
#include "core/watches/watch_record.hpp"
#include "core/watches/watch_store.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

namespace quellmar::core {

struct WatchToggleResult {
    std::string action;  // "added", "updated", "removed" or "skipped"
    std::int64_t removed = 0;
    std::int64_t added = 0;
    std::int64_t updated = 0;
    std::int64_t skipped = 0;

    bool operator==(const WatchToggleResult&) const = default;
};

// action, removed, added, updated, skipped.
nlohmann::ordered_json to_json(const WatchToggleResult& result);

// The active watch of the installation on that day and route whose clock
// gives the same minute (9:05 matches 09:05); none for an invalid clock,
// without opening the database. Of several matches the lowest id.
std::optional<std::int64_t> active_watch_id_for_departure(std::string_view installation_id,
                                                          const WatchSailing& sailing,
                                                          const std::filesystem::path& db = reservation_db_path());

// Ends the departure's active watch, or adds it when there is none.
WatchToggleResult toggle_availability_watch(const WatchSailing& sailing, std::string_view installation_id,
                                            std::int64_t interval_minutes = DEFAULT_WATCH_INTERVAL,
                                            std::string_view email_address = {},
                                            const std::filesystem::path& db = reservation_db_path());

using WatchedDepartureKey = std::tuple<std::string, std::string, std::string, std::string>;

// (travel_date, origin, destination, departure_time) of the installation's
// active watches, after the sweep.
std::set<WatchedDepartureKey> watched_departure_keys(std::string_view installation_id,
                                                     const std::filesystem::path& db = reservation_db_path());

}  // namespace quellmar::core
