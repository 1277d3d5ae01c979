// Shared setup of the watch and booking tests: a reservation file in a
// temporary folder and booked journeys written straight into it.
#pragma once

#include "core/database/connection.hpp"
#include "core/database/initialize.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace quellmar::core::testing {

struct JourneySpec {
    std::string departure_date;
    std::string departure_time;
    std::string origin_name;
    std::string destination_name;
    int active = 1;
};

// The journey key only has to be unique, so the row count makes it so.
inline void insert_journey(const std::filesystem::path& db, const JourneySpec& journey) {
    initialize_database(db);
    ClosingConnection connection = connect_db(db);
    const std::int64_t next = connection.query_integer("SELECT COUNT(*) FROM booking_journeys") + 1;
    connection.execute(
        "INSERT INTO booking_journeys (journey_key, departure_date, departure_time, origin_name, destination_name, "
        "active, imported_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
        "key-" + std::to_string(next), journey.departure_date, journey.departure_time, journey.origin_name,
        journey.destination_name, journey.active, "2030-01-01T00:00:00+01:00");
}

}  // namespace quellmar::core::testing
