// The explorer's refresh of one day-route with the timetable account. Booked
// day-routes are the personal account's business and are refused here, so
// the timetable account never learns which crossings the user has booked.
#pragma once

#include "core/database/database_files.hpp"
#include "core/gateway/gateway_client.hpp"
#include "core/gateway/timetable_store.hpp"
#include "core/settings/account_config.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace quellmar::core {

inline constexpr std::string_view BOOKED_DAY_ROUTE_REFUSAL =
    "Der Fahrplan einer gebuchten Fahrt muss mit refresh_booked_timetable über das persönliche Konto gelesen "
    "werden.";

struct TimetableRefresh {
    std::vector<StoredSailing> sailings;  // as get_sailings returns them
    bool fetched_online = false;
};

nlohmann::ordered_json to_json(const TimetableRefresh& refresh);

// Refuses a booked day-route with RoleViolation before any network access;
// without force a covered day-route is answered from the store; otherwise
// the timetable account fetches and stores it. settings default to the
// settings file, read afresh.
TimetableRefresh refresh_timetable(std::string_view travel_date, std::string_view origin,
                                   std::string_view destination, bool force = false,
                                   const std::optional<AccountConfig>& settings = std::nullopt,
                                   const std::filesystem::path& db = db_path(), GatewayClientServices services = {});

}  // namespace quellmar::core
