// The stored booked journeys for display and for deriving what is booked:
// each with the sources that reported it, and counted per travel day.
#pragma once

#include "core/database/database_files.hpp"
#include "frame/iso_time.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quellmar::core {

// One row of booking_journeys with its sources joined in.
struct BookingRow {
    std::int64_t id = 0;
    std::string journey_key;
    std::string booking_number;
    std::string departure_date;
    std::string departure_time;
    std::string origin_name;
    std::string destination_name;
    std::string status;
    std::int64_t is_return = 0;
    std::int64_t active = 0;
    std::string imported_at;
    // The distinct values joined by ","; none without any source. The order
    // within the text is not defined.
    std::optional<std::string> source_types;
    std::optional<std::string> source_labels;

    bool operator==(const BookingRow&) const = default;
};

// The table's columns in table order, then source_types and source_labels
// (null when absent).
nlohmann::ordered_json to_json(const BookingRow& row);

// The filters of get_bookings, each applying only when given.
struct BookingQuery {
    std::optional<frame::Date> departure_date;
    bool active_only = true;
    // Keeps journeys from today minus max(0, history_days) days on.
    std::optional<std::int64_t> history_days;
};

// Ordered by departure_date, departure_time, origin_name (as text), then id.
std::vector<BookingRow> get_bookings(const BookingQuery& query = {},
                                     const std::filesystem::path& db = reservation_db_path());

// Active journeys per departure_date, with the history limit of get_bookings.
std::map<std::string, std::int64_t> booking_counts_by_date(std::optional<std::int64_t> history_days = std::nullopt,
                                                           const std::filesystem::path& db = reservation_db_path());

// The first departure_date kept under a history limit, as ISO text:
// today minus max(0, history_days) days, never before 0001-01-01.
std::string history_start_date(std::int64_t history_days, const frame::Date& today);

}  // namespace quellmar::core
