// Toggling a wish and the lookups around it. Days are compared in the stored
// YYYY-MM-DD form, clocks by their minute, so spelling never splits a wish.
#include "core/watches/watch_toggle.hpp"

#include "core/database/connection.hpp"
#include "core/database/initialize.hpp"
#include "core/vocabulary/clock_values.hpp"
#include "frame/iso_time.hpp"

#include <array>
#include <span>

namespace quellmar::core {

namespace {

std::string day_for_lookup(std::string_view day) {
    const std::optional<frame::Date> date = frame::parse_iso_date(day);
    return date ? frame::format_iso_date(*date) : std::string(day);
}

}  // namespace

nlohmann::ordered_json to_json(const WatchToggleResult& result) {
    nlohmann::ordered_json json;
    json["action"] = result.action;
    json["removed"] = result.removed;
    json["added"] = result.added;
    json["updated"] = result.updated;
    json["skipped"] = result.skipped;
    return json;
}

std::optional<std::int64_t> active_watch_id_for_departure(std::string_view installation_id,
                                                          const WatchSailing& sailing,
                                                          const std::filesystem::path& db) {
    const std::optional<int> minute = clock_minutes(sailing.departure_time);
    if (!minute) return std::nullopt;
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    Statement statement = connection.prepare(
        "SELECT id, departure_time FROM availability_watches WHERE active = 1 AND installation_id = ? "
        "AND travel_date = ? AND origin = ? AND destination = ? ORDER BY id");
    statement.bind_all(installation_id_for_lookup(installation_id), day_for_lookup(sailing.day()), sailing.origin,
                       sailing.destination);
    while (statement.step()) {
        if (clock_minutes(statement.text(1)) == minute) return statement.integer(0);
    }
    return std::nullopt;
}

WatchToggleResult toggle_availability_watch(const WatchSailing& sailing, std::string_view installation_id,
                                            std::int64_t interval_minutes, std::string_view email_address,
                                            const std::filesystem::path& db) {
    WatchToggleResult result;
    if (const std::optional<std::int64_t> id = active_watch_id_for_departure(installation_id, sailing, db)) {
        const std::array<std::int64_t, 1> ids{*id};
        result.action = "removed";
        result.removed = deactivate_availability_watches(std::span<const std::int64_t>(ids), db);
        return result;
    }
    const WatchAddCounts counts =
        add_availability_watches(std::span<const WatchSailing>(&sailing, 1), installation_id, interval_minutes,
                                 email_address, db);
    result.action = counts.added != 0 ? "added" : counts.updated != 0 ? "updated" : "skipped";
    result.added = counts.added;
    result.updated = counts.updated;
    result.skipped = counts.skipped;
    return result;
}

std::set<WatchedDepartureKey> watched_departure_keys(std::string_view installation_id,
                                                     const std::filesystem::path& db) {
    std::set<WatchedDepartureKey> keys;
    for (const AvailabilityWatch& watch : get_availability_watches(installation_id, true, db)) {
        keys.emplace(watch.travel_date, watch.origin, watch.destination, watch.departure_time);
    }
    return keys;
}

}  // namespace quellmar::core
