// The booked journeys as the front end shows them: each stored journey with
// the stored departures of its day and route and when they were fetched.
#pragma once

#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "core/gateway/timetable_store.hpp"
#include "core/settings/account_config.hpp"

namespace quellmar::web {

// The greatest fetched_at, compared as text; empty without departures.
std::string query_checked_at(std::span<const core::StoredSailing> sailings);

// The departures as JSON rows, in their order.
nlohmann::ordered_json sailings_json(std::span<const core::StoredSailing> sailings);

// One entry per active journey within the settings' history days. Without
// a config the settings are read.
nlohmann::ordered_json booking_payload(const std::optional<core::AccountConfig>& config = std::nullopt);

}  // namespace quellmar::web
