// Keeping the user's wishes to hear of a sold-out departure turning free:
// adding and re-activating watches, listing them, ending them by hand, and
// ending those that can never be checked.
#pragma once

#include "core/database/database_files.hpp"
#include "core/watches/watch_record.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar::core {

inline constexpr std::int64_t DEFAULT_WATCH_INTERVAL = 1440;

struct WatchAddCounts {
    std::int64_t added = 0;
    std::int64_t updated = 0;
    std::int64_t skipped = 0;

    bool operator==(const WatchAddCounts&) const = default;
};

// Adds or re-activates one watch per sold-out, unbooked departure of a known
// direction, all in one transaction; every other record counts as skipped.
// The day is stored as YYYY-MM-DD and the clock without surrounding blanks,
// the forms the due check compares with the stored sailings. A bad identity
// or interval fails before anything is read or stored.
WatchAddCounts add_availability_watches(std::span<const WatchSailing> sailings, std::string_view installation_id,
                                        std::int64_t interval_minutes = DEFAULT_WATCH_INTERVAL,
                                        std::string_view email_address = {},
                                        const std::filesystem::path& db = reservation_db_path());
// The interval as typed: a text that is no whole number fails.
WatchAddCounts add_availability_watches(std::span<const WatchSailing> sailings, std::string_view installation_id,
                                        std::string_view interval_minutes, std::string_view email_address = {},
                                        const std::filesystem::path& db = reservation_db_path());

// Ordered by day, clock text, origin, destination, id. Listing only active
// watches runs the sweep below first. An empty identity lists every
// installation; any spelling of a UUID finds its watches.
std::vector<AvailabilityWatch> get_availability_watches(std::optional<std::string_view> installation_id = {},
                                                        bool active_only = true,
                                                        const std::filesystem::path& db = reservation_db_path());

// Ends every active watch stored as free but never checked, and every one
// whose departure the user has booked meanwhile; returns their number.
std::int64_t deactivate_invalid_availability_watches(const std::filesystem::path& db = reservation_db_path());

// Ends the watches of the identifiers regardless of installation or state;
// returns the number of existing rows among them.
std::int64_t deactivate_availability_watches(std::span<const std::int64_t> watch_ids,
                                             const std::filesystem::path& db = reservation_db_path());
// Identifiers as typed: one that is no whole number fails the call.
std::int64_t deactivate_availability_watches(std::span<const std::string> watch_ids,
                                             const std::filesystem::path& db = reservation_db_path());

// The UUID in canonical form, the form watches store; ValidationError for
// anything else.
std::string checked_installation_id(std::string_view installation_id);
// The canonical form when it is a UUID, else the text as given (which then
// matches no stored watch).
std::string installation_id_for_lookup(std::string_view installation_id);

}  // namespace quellmar::core
