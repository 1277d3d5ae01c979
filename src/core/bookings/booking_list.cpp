// Listing and counting stored booked journeys.
#include "core/bookings/booking_list.hpp"

#include "core/database/connection.hpp"
#include "core/database/initialize.hpp"
#include "frame/clock.hpp"

#include <algorithm>

namespace quellmar::core {

namespace {

// The local calendar day that history limits count back from.
frame::Date local_today() { return frame::local_datetime(frame::Clock::now()).date; }

}  // namespace

// reach is the number of days from 0001-01-01 to today. For example, history_days of -5 clamps to
// 0 and gives today, while a very large value clamps to reach and gives 0001-01-01.
std::string history_start_date(std::int64_t history_days, const frame::Date& today) {
    // Large limits would leave the calendar; the first day keeps everything.
    const long long reach = frame::days_since_epoch(today) - frame::days_since_epoch(frame::Date{1, 1, 1});
    const long long days = std::clamp<std::int64_t>(history_days, 0, reach);
    return frame::format_iso_date(frame::add_days(today, -days));
}

// Absent source lists become JSON null rather than missing keys, so every object carries all
// thirteen keys.
nlohmann::ordered_json to_json(const BookingRow& row) {
    nlohmann::ordered_json json;
    json["id"] = row.id;
    json["journey_key"] = row.journey_key;
    json["booking_number"] = row.booking_number;
    json["departure_date"] = row.departure_date;
    json["departure_time"] = row.departure_time;
    json["origin_name"] = row.origin_name;
    json["destination_name"] = row.destination_name;
    json["status"] = row.status;
    json["is_return"] = row.is_return;
    json["active"] = row.active;
    json["imported_at"] = row.imported_at;
    json["source_types"] = row.source_types ? nlohmann::ordered_json(*row.source_types) : nullptr;
    json["source_labels"] = row.source_labels ? nlohmann::ordered_json(*row.source_labels) : nullptr;
    return json;
}

// The LEFT JOIN keeps journeys without any source; for those the GROUP_CONCAT columns are NULL.
// The date filters compare ISO text, which sorts the same way as the calendar.
std::vector<BookingRow> get_bookings(const BookingQuery& query, const std::filesystem::path& db) {
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);

    // Every filter is in the text; an absent one is switched off by its flag.
    Statement select = connection.prepare(
        "SELECT j.id, j.journey_key, j.booking_number, j.departure_date, j.departure_time, j.origin_name, "
        "j.destination_name, j.status, j.is_return, j.active, j.imported_at, "
        "GROUP_CONCAT(DISTINCT s.source_type), GROUP_CONCAT(DISTINCT s.source_label) "
        "FROM booking_journeys j LEFT JOIN booking_sources s ON s.journey_id = j.id "
        "WHERE (? = 0 OR j.departure_date = ?) AND (? = 0 OR j.active = 1) AND (? = 0 OR j.departure_date >= ?) "
        "GROUP BY j.id ORDER BY j.departure_date, j.departure_time, j.origin_name, j.id");
    // An unused filter binds "", but its flag of 0 makes that condition true for every row.
    const std::string date = query.departure_date ? frame::format_iso_date(*query.departure_date) : "";
    const std::string start = query.history_days ? history_start_date(*query.history_days, local_today()) : "";
    // The binds follow the five placeholders in order: date flag and date, active flag, history
    // flag and start day.
    select.bind_all(query.departure_date ? 1 : 0, date, query.active_only ? 1 : 0, query.history_days ? 1 : 0, start);

    std::vector<BookingRow> rows;
    while (select.step()) {
        BookingRow row;
        row.id = select.integer(0);
        row.journey_key = select.text(1);
        row.booking_number = select.text(2);
        row.departure_date = select.text(3);
        row.departure_time = select.text(4);
        row.origin_name = select.text(5);
        row.destination_name = select.text(6);
        row.status = select.text(7);
        // is_return and active are kept as the stored integers rather than converted to bool.
        row.is_return = select.integer(8);
        row.active = select.integer(9);
        row.imported_at = select.text(10);
        // NULL only when the journey has no source row at all.
        if (!select.is_null(11)) row.source_types = select.text(11);
        if (!select.is_null(12)) row.source_labels = select.text(12);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Only active rows are counted; there is no active_only switch here. The map is keyed by ISO text,
// so it iterates in date order.
std::map<std::string, std::int64_t> booking_counts_by_date(std::optional<std::int64_t> history_days,
                                                           const std::filesystem::path& db) {
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    Statement select = connection.prepare(
        "SELECT departure_date, COUNT(*) FROM booking_journeys WHERE active = 1 AND (? = 0 OR departure_date >= ?) "
        "GROUP BY departure_date");
    const std::string start = history_days ? history_start_date(*history_days, local_today()) : "";
    select.bind_all(history_days ? 1 : 0, start);
    std::map<std::string, std::int64_t> counts;
    while (select.step()) counts.emplace(select.text(0), select.integer(1));
    return counts;
}

}  // namespace quellmar::core
