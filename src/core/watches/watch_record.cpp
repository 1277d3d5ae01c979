// Reading watch rows and the sailing records watches are made from.
#include "core/watches/watch_record.hpp"

namespace quellmar::core {

namespace {

// Reads one key as text. A missing or null key gives an empty string, a string is returned as it
// is, and a number or flag gives its JSON text (815 gives "815", true gives "true"). Arrays and
// objects give an empty string.
template <typename Json>
std::string text_of(const Json& record, std::string_view key) {
    const auto found = record.find(key);
    if (found == record.end() || found->is_null()) return {};
    // The string branch must come before is_primitive, which is also true for strings, because
    // dump would add quotes around the string.
    if (found->is_string()) return found->template get<std::string>();
    if (found->is_primitive()) return found->dump();
    return {};
}

// A template so that the json and ordered_json overloads share one reader. A non-object, such as
// an array or null, returns the all-empty record.
template <typename Json>
WatchSailing from_json(const Json& record) {
    WatchSailing sailing;
    if (!record.is_object()) return sailing;
    sailing.travel_date = text_of(record, "travel_date");
    sailing.date = text_of(record, "date");
    sailing.origin = text_of(record, "origin");
    sailing.destination = text_of(record, "destination");
    sailing.departure_time = text_of(record, "departure_time");
    sailing.status_code = text_of(record, "status_code");
    sailing.status = text_of(record, "status");
    return sailing;
}

}  // namespace

// The indexes follow the column order of WATCH_COLUMNS. Any change to that constant must be
// matched here, or fields are read from the wrong columns.
AvailabilityWatch read_watch(const Statement& statement) {
    AvailabilityWatch watch;
    watch.id = statement.integer(0);
    watch.installation_id = statement.text(1);
    watch.email_address = statement.text(2);
    watch.travel_date = statement.text(3);
    watch.origin = statement.text(4);
    watch.destination = statement.text(5);
    watch.departure_time = statement.text(6);
    watch.interval_minutes = statement.integer(7);
    watch.active = statement.integer(8);
    watch.created_at = statement.text(9);
    watch.updated_at = statement.text(10);
    watch.last_checked_at = statement.text(11);
    watch.last_status_code = statement.text(12);
    watch.last_status = statement.text(13);
    watch.became_available_at = statement.text(14);
    watch.notification_sent_at = statement.text(15);
    return watch;
}

nlohmann::ordered_json to_json(const AvailabilityWatch& watch) {
    nlohmann::ordered_json json;
    json["id"] = watch.id;
    json["installation_id"] = watch.installation_id;
    json["email_address"] = watch.email_address;
    json["travel_date"] = watch.travel_date;
    json["origin"] = watch.origin;
    json["destination"] = watch.destination;
    json["departure_time"] = watch.departure_time;
    json["interval_minutes"] = watch.interval_minutes;
    json["active"] = watch.active;
    json["created_at"] = watch.created_at;
    json["updated_at"] = watch.updated_at;
    json["last_checked_at"] = watch.last_checked_at;
    json["last_status_code"] = watch.last_status_code;
    json["last_status"] = watch.last_status;
    json["became_available_at"] = watch.became_available_at;
    json["notification_sent_at"] = watch.notification_sent_at;
    return json;
}

// Fills date and leaves travel_date empty, so day() falls back to the row's date.
WatchSailing watch_sailing(const SailingRow& row) {
    WatchSailing sailing;
    sailing.date = row.date;
    sailing.origin = row.origin;
    sailing.destination = row.destination;
    sailing.departure_time = row.departure_time;
    sailing.status_code = row.status_code;
    sailing.status = row.status;
    return sailing;
}

// Both overloads forward to the same template, so JSON from either library type reads the same
// way.
WatchSailing watch_sailing(const nlohmann::json& record) { return from_json(record); }
WatchSailing watch_sailing(const nlohmann::ordered_json& record) { return from_json(record); }

}  // namespace quellmar::core
