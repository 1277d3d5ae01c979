// A watch as stored in availability_watches, and the few keys of a sailing
// record a watch is made from. Shared by the store and the due check.
#pragma once

#include "core/database/statement.hpp"
#include "core/gateway/sailing_row.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace quellmar::core {

// One row of availability_watches, every column.
struct AvailabilityWatch {
    std::int64_t id = 0;
    std::string installation_id;
    std::string email_address;
    std::string travel_date;
    std::string origin;
    std::string destination;
    std::string departure_time;
    std::int64_t interval_minutes = 0;
    std::int64_t active = 0;
    std::string created_at;
    std::string updated_at;
    std::string last_checked_at;
    std::string last_status_code;
    std::string last_status;
    std::string became_available_at;
    std::string notification_sent_at;

    bool operator==(const AvailabilityWatch&) const = default;
};

// The columns in table order, for SELECT lists.
inline constexpr std::string_view WATCH_COLUMNS =
    "id, installation_id, email_address, travel_date, origin, destination, departure_time, interval_minutes, "
    "active, created_at, updated_at, last_checked_at, last_status_code, last_status, became_available_at, "
    "notification_sent_at";

// Reads a row selected with WATCH_COLUMNS.
AvailabilityWatch read_watch(const Statement& statement);

// The columns in table order.
nlohmann::ordered_json to_json(const AvailabilityWatch& watch);

// The keys of a sailing record that a watch reads; a missing key is empty.
struct WatchSailing {
    std::string travel_date;
    std::string date;  // read when travel_date is empty
    std::string origin;
    std::string destination;
    std::string departure_time;
    std::string status_code;
    std::string status;

    std::string day() const { return travel_date.empty() ? date : travel_date; }
};

WatchSailing watch_sailing(const SailingRow& row);
// From a JSON object as the front end sends it: a missing or null key is
// empty, a number or flag reads as its JSON text, and anything that is no
// object gives an empty record (which no operation accepts).
WatchSailing watch_sailing(const nlohmann::json& record);
WatchSailing watch_sailing(const nlohmann::ordered_json& record);

}  // namespace quellmar::core
