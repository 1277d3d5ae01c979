// Fetching the timetable of a booked day-route with the personal account.
// The account may only see day-routes it has booked, so the stored journeys
// are checked before any request leaves the computer.
#pragma once

#include "core/database/database_files.hpp"
#include "core/gateway/gateway_client.hpp"
#include "core/gateway/timetable_store.hpp"
#include "core/settings/account_config.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar::core {

inline constexpr std::string_view BOOKED_TIMETABLE_SOURCE_SUFFIX = " (persönliches Konto, gebuchte Fahrt)";

// source_url() with the suffix above: the source of booked timetables.
std::string booked_timetable_source();

// Refuses with RoleViolation, before any network traffic or credential
// read, unless an active journey books the day-route; then signs in anew,
// fetches and stores the timetable and returns the stored rows.
std::vector<StoredSailing> refresh_booked_timetable(std::string_view travel_date, std::string_view origin,
                                                    std::string_view destination, const AccountConfig& config,
                                                    const std::filesystem::path& db = reservation_db_path(),
                                                    GatewayClientServices services = {});

}  // namespace quellmar::core
