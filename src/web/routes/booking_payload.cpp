#include "web/routes/booking_payload.hpp"

#include <map>
#include <tuple>

#include "core/bookings/booking_list.hpp"
#include "core/database/database_files.hpp"
#include "core/vocabulary/harbors.hpp"
#include "frame/iso_time.hpp"

namespace quellmar::web {

std::string query_checked_at(std::span<const core::StoredSailing> sailings) {
    std::string newest;
    for (const core::StoredSailing& sailing : sailings) newest = std::max(newest, sailing.fetched_at);
    return newest;
}

nlohmann::ordered_json sailings_json(std::span<const core::StoredSailing> sailings) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const core::StoredSailing& sailing : sailings) rows.push_back(core::to_json(sailing));
    return rows;
}

nlohmann::ordered_json booking_payload(const std::optional<core::AccountConfig>& config) {
    const core::AccountConfig settings = config ? *config : core::load_config();
    const std::filesystem::path db = core::reservation_db_path();
    const std::vector<core::BookingRow> rows =
        core::get_bookings({.departure_date = std::nullopt, .active_only = true, .history_days = settings.booking_history_days()}, db);

    // Outward and return journeys often share a day-route; read each once.
    using DayRoute = std::tuple<std::string, std::string, std::string>;
    std::map<DayRoute, nlohmann::ordered_json> read;

    nlohmann::ordered_json payload = nlohmann::ordered_json::array();
    for (const core::BookingRow& row : rows) {
        nlohmann::ordered_json entry = core::to_json(row);
        const auto date = frame::parse_iso_date(row.departure_date);
        if (!date) {
            entry["sailings"] = nlohmann::ordered_json::array();
            entry["query_checked_at"] = "";
            payload.push_back(std::move(entry));
            continue;
        }
        const std::string origin = core::harbor_code_from_name(row.origin_name);
        const std::string destination = core::harbor_code_from_name(row.destination_name);
        entry["origin_code"] = origin;
        entry["destination_code"] = destination;
        if (origin.empty() || destination.empty()) {
            entry["sailings"] = nlohmann::ordered_json::array();
            entry["query_checked_at"] = "";
        } else {
            const DayRoute key{frame::format_iso_date(*date), origin, destination};
            auto found = read.find(key);
            if (found == read.end()) {
                const auto sailings = core::get_sailings(std::get<0>(key), origin, destination, db);
                nlohmann::ordered_json cached{{"sailings", sailings_json(sailings)},
                                              {"query_checked_at", query_checked_at(sailings)}};
                found = read.emplace(key, std::move(cached)).first;
            }
            entry["sailings"] = found->second["sailings"];
            entry["query_checked_at"] = found->second["query_checked_at"];
        }
        payload.push_back(std::move(entry));
    }
    return payload;
}

}  // namespace quellmar::web
