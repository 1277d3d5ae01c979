// The legacy import validates the complete file before the first save, so a
// bad departure never leaves half a week behind.
#include "core/explorer/legacy_timetable_import.hpp"

#include "core/gateway/change_summary.hpp"
#include "core/gateway/timetable_store.hpp"
#include "core/vocabulary/routes.hpp"
#include "frame/errors.hpp"
#include "frame/iso_time.hpp"
#include "frame/json_text.hpp"
#include "frame/locations.hpp"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace quellmar::core {

namespace {

using GroupKey = std::tuple<std::string, std::string, std::string>;

// Stripped before parsing, so a file saved with a byte order mark reads the same as one without.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

nlohmann::ordered_json read_document(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Error(fmt::format("Die Fahrplandatei {} kann nicht gelesen werden.", file.string()));
    // Reads the whole file as bytes. Checking bad() after the read catches a failed read, while
    // reaching the end only sets eof and fail.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Error(fmt::format("Die Fahrplandatei {} kann nicht gelesen werden.", file.string()));
    if (text.starts_with(BYTE_ORDER_MARK)) text.erase(0, BYTE_ORDER_MARK.size());
    // Parsing with exceptions turned off yields a discarded value for invalid JSON. So any
    // unreadable document ends in the one ValidationError below, and so does valid JSON that is
    // not an object.
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        throw ValidationError(fmt::format("Die Fahrplandatei {} ist kein gültiges JSON-Dokument.", file.string()));
    }
    return document;
}

// A key holding null counts as absent. So "source": null keeps the default source, and
// "departures": null means no departures.
bool has_value(const nlohmann::ordered_json& object, const char* key) {
    return object.contains(key) && !object.at(key).is_null();
}

}  // namespace

std::filesystem::path legacy_timetable_path() { return frame::code_root() / LEGACY_TIMETABLE_FILE_NAME; }

nlohmann::ordered_json to_json(const LegacyImportCounts& counts) {
    nlohmann::ordered_json json;
    json["departures"] = counts.departures;
    json["coverage"] = counts.coverage;
    return json;
}

LegacyImportCounts import_legacy_timetable(const std::filesystem::path& file, const std::filesystem::path& db) {
    const nlohmann::ordered_json document = read_document(file);

    if (!has_value(document, "start_date")) throw ValidationError("In der Fahrplandatei fehlt start_date.");
    const nlohmann::ordered_json& start_value = document.at("start_date");
    const std::optional<frame::Date> start =
        start_value.is_string() ? frame::parse_iso_date(start_value.get<std::string>()) : std::nullopt;
    if (!start) throw ValidationError("start_date der Fahrplandatei ist kein gültiges Datum (JJJJ-MM-TT).");

    // Without a days key the file covers the start day only.
    std::int64_t days = 1;
    if (document.contains("days")) {
        const std::optional<std::int64_t> value = frame::whole_number_value(document.at("days"));
        if (!value) throw ValidationError("days der Fahrplandatei ist keine ganze Zahl.");
        days = *value;
    }

    std::string source(LEGACY_TIMETABLE_SOURCE);
    if (has_value(document, "source")) source = frame::python_text(document.at("source"));

    nlohmann::ordered_json departures = nlohmann::ordered_json::array();
    if (has_value(document, "departures")) departures = document.at("departures");
    // A value that is present but not a list, such as an object, fails here. An absent or null
    // entry already became an empty list above.
    if (!departures.is_array()) throw ValidationError("departures der Fahrplandatei ist keine Liste.");

    std::map<GroupKey, std::vector<SailingFields>> groups;
    std::size_t position = 0;
    for (const nlohmann::ordered_json& departure : departures) {
        // Position counts from 1, so the error names the departure the way a person counts it.
        ++position;
        if (!departure.is_object() || !has_value(departure, "date") || !has_value(departure, "origin") ||
            !has_value(departure, "destination")) {
            throw ValidationError(fmt::format(
                "Der Abfahrt {} der Fahrplandatei fehlt date, origin oder destination.", position));
        }
        // A bad duration fails here, before anything is stored.
        SailingFields fields = normalize_sailing(departure);
        // Grouped by date, origin and destination as text, keeping file order within a group. A
        // repeated key just extends its group.
        groups[GroupKey{frame::python_text(departure.at("date")), frame::python_text(departure.at("origin")),
                        frame::python_text(departure.at("destination"))}]
            .push_back(std::move(fields));
    }

    LegacyImportCounts counts;
    // Counts every departure in the file, including those whose day or direction is never asked
    // for below.
    counts.departures = static_cast<std::int64_t>(departures.size());
    // Every day from the start, every direction in order.
    const std::vector<Direction>& directions = all_directions();
    std::int64_t offset = 0;
    std::size_t direction = 0;
    // Called repeatedly by save_timetables. Each call yields the next day-route, with all
    // directions of one day before the next day, and nullopt once the offset reaches days. With
    // days 2 it yields twice as many day-routes as there are directions; with days 0 or less it
    // yields none.
    const DayRouteSource next = [&]() -> std::optional<DayRouteRows> {
        if (direction == directions.size()) {
            direction = 0;
            ++offset;
        }
        if (offset >= days) return std::nullopt;
        const Direction& route = directions[direction++];
        DayRouteRows day_route{frame::format_iso_date(frame::add_days(*start, offset)), route.origin, route.destination,
                               {}};
        const auto group = groups.find(GroupKey{day_route.travel_date, route.origin, route.destination});
        // The rows are moved out, since each key is asked for only once. A day-route without a
        // group is stored with no rows.
        if (group != groups.end()) day_route.rows = std::move(group->second);
        return day_route;
    };
    // One transaction for the whole file: a commit per day-route would cost
    // its disk flushes thousands of times for a year's file.
    counts.coverage = static_cast<std::int64_t>(save_timetables(next, source, db));
    return counts;
}

}  // namespace quellmar::core
