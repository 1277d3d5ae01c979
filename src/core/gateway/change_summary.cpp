// Normalising fetched rows and describing the difference between two fetches
// of the same departure in the words the timetable view shows.
#include "core/gateway/change_summary.hpp"

#include "core/vocabulary/status_labels.hpp"
#include "frame/errors.hpp"
#include "frame/json_text.hpp"
#include "frame/numbers.hpp"

#include <array>
#include <optional>

namespace quellmar::core {

namespace {

using nlohmann::ordered_json;

// A missing key and a value that frame::is_truthy rejects both give an empty string, so the two
// cases compare equal later.
std::string text_field(const ordered_json& row, const char* name) {
    const auto found = row.find(name);
    if (found == row.end() || !frame::is_truthy(*found)) return {};
    return frame::python_text(*found);
}

// An absent or non-truthy duration counts as 0. A present value that whole_number_value cannot
// read throws ValidationError, with the value quoted in the German message.
std::int64_t duration_field(const ordered_json& row) {
    const auto found = row.find("duration_min");
    if (found == row.end() || !frame::is_truthy(*found)) return 0;
    const std::optional<std::int64_t> value = frame::whole_number_value(*found);
    if (!value) {
        throw ValidationError("Die Fahrtdauer „" + frame::python_text(*found) + "“ ist keine ganze Zahl.");
    }
    return *value;
}

// Both sides are held as text, so the integer duration and the string fields can be compared in
// one loop.
struct FieldText {
    std::string_view label;
    std::string old_text;
    std::string new_text;
};

// Text forms of the compared fields in their fixed order.
std::array<FieldText, 8> field_texts(const SailingFields& a, const SailingFields& b) {
    // This order sets the order of changed_fields and of the trailing labels in
    // change_description. The duration goes through std::to_string, so 45 and 45 compare equal.
    return {{
        {"Abfahrt", a.departure_time, b.departure_time},
        {"Ankunft", a.arrival_time, b.arrival_time},
        {"Dauer", std::to_string(a.duration_min), std::to_string(b.duration_min)},
        {"Schiffscode", a.vessel_code, b.vessel_code},
        {"Schiff", a.vessel_name, b.vessel_name},
        {"Fahrtnummer", a.voyage_number, b.voyage_number},
        {"status_code", a.status_code, b.status_code},
        {"status", a.status, b.status},
    }};
}

}  // namespace

SailingFields normalize_sailing(const SailingRow& row) {
    return SailingFields{row.departure_time, row.arrival_time, row.duration_min, row.vessel_code,
                         row.vessel_name,    row.voyage_number, row.status_code,  row.status};
}

// The object check runs before any field is read, so an array or scalar row fails at once.
SailingFields normalize_sailing(const ordered_json& row) {
    if (!row.is_object()) throw ValidationError("Eine Fahrplanzeile ist kein Objekt.");
    SailingFields fields;
    fields.departure_time = text_field(row, "departure_time");
    fields.arrival_time = text_field(row, "arrival_time");
    fields.duration_min = duration_field(row);
    fields.vessel_code = text_field(row, "vessel_code");
    // The fallback applies only when vessel_code came out empty. For example, {"vessel": "X"} with
    // no vessel_code gives vessel_code "X".
    if (fields.vessel_code.empty()) fields.vessel_code = text_field(row, "vessel");
    fields.vessel_name = text_field(row, "vessel_name");
    fields.voyage_number = text_field(row, "voyage_number");
    fields.status_code = text_field(row, "status_code");
    fields.status = text_field(row, "status");
    return fields;
}

// The flag keeps the two kinds apart. A voyage number "0830" therefore never equals a departure
// time "0830" under the defaulted comparison.
SailingIdentity sailing_identity(const SailingFields& fields) {
    if (!fields.voyage_number.empty()) return {true, fields.voyage_number};
    return {false, fields.departure_time};
}

// The labels are views of the string literals in field_texts, so they stay valid after the
// temporary array is gone.
std::vector<std::string_view> changed_fields(const SailingFields& old_row, const SailingFields& new_row) {
    std::vector<std::string_view> changed;
    for (const FieldText& field : field_texts(old_row, new_row)) {
        if (field.old_text != field.new_text) changed.push_back(field.label);
    }
    return changed;
}

std::string change_description(const SailingFields& old_row, const SailingFields& new_row,
                               const std::vector<std::string_view>& changed) {
    // This is a linear search, which is enough for at most eight labels.
    const auto has = [&](std::string_view label) {
        for (std::string_view entry : changed) {
            if (entry == label) return true;
        }
        return false;
    };
    std::vector<std::string> parts;
    // A status_code change hides the status text change: only one status part is written, and it
    // goes first. For example, changed {Abfahrt, status_code, status} gives "Geändert:
    // Kfz-Buchbarkeit von „…“ zu „…“, Abfahrt".
    if (has("status_code")) {
        parts.push_back("Kfz-Buchbarkeit von „" + display_status(old_row.status_code) + "“ zu „" +
                        display_status(new_row.status_code) + "“");
    } else if (has("status")) {
        // An empty old text reads "ohne Angabe", while an empty new text stays as empty quotes.
        parts.push_back("Anbieter-Meldung von „" + (old_row.status.empty() ? std::string("ohne Angabe") : old_row.status) +
                        "“ zu „" + new_row.status + "“");
    }
    for (std::string_view label : changed) {
        if (label != "status_code" && label != "status") parts.emplace_back(label);
    }
    // With an empty `changed` the result is just "Geändert: ", which is why callers pass at least
    // one label.
    std::string summary = "Geändert: ";
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) summary += ", ";
        summary += parts[index];
    }
    return summary;
}

}  // namespace quellmar::core
