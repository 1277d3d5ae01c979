// Storing booked journeys with the source that reported them. A journey is
// identified by its journey key, so the same crossing reported again (or by
// another source) updates the one row instead of adding a second.
#pragma once

#include "core/database/database_files.hpp"

#include <filesystem>
#include <string>

namespace quellmar::core {

// The arguments of save_booking_journey, by name.
struct BookingJourneyInput {
    std::string booking_number;
    std::string departure_date;  // any form iso_date reads
    std::string departure_time;
    std::string origin_name;
    std::string destination_name;
    std::string status;
    bool is_return = false;
    bool active = true;
    std::string source_type;
    std::string source_ref;
    std::string source_label;
};

// The key of the journey as save_booking_journey stores it: harbor names
// after normalize_port, the date as ISO text; "" when the date is unreadable.
std::string booking_journey_key(const BookingJourneyInput& journey);

// Inserts the journey and its source in one transaction. An existing
// journey keeps its identity fields and gets the new status and import time,
// and stays active if it was; an existing source gets the new label. False,
// writing nothing, when the date cannot be read.
bool save_booking_journey(const BookingJourneyInput& journey, const std::filesystem::path& db = reservation_db_path());

}  // namespace quellmar::core
