// The purge of old timetable rows: all three tables in one transaction, so a
// day is either gone completely or still complete.
#include "core/explorer/timetable_purge.hpp"

#include "core/database/connection.hpp"
#include "core/database/initialize.hpp"
#include "frame/errors.hpp"
#include "frame/iso_time.hpp"

#include <optional>
#include <string>

namespace quellmar::core {

nlohmann::ordered_json to_json(const PurgeCounts& counts) {
    nlohmann::ordered_json json;
    json["sailing_changes"] = counts.sailing_changes;
    json["sailings"] = counts.sailings;
    json["timetable_coverage"] = counts.timetable_coverage;
    return json;
}

PurgeCounts purge_timetable_before(std::string_view cutoff_day, const std::filesystem::path& db) {
    // Stored days are compared as text, so the cutoff must have their form.
    const std::optional<frame::Date> day = frame::parse_iso_date(cutoff_day);
    if (!day) throw ValidationError("Der Stichtag ist kein gültiges Datum (JJJJ-MM-TT).");
    const std::string cutoff = frame::format_iso_date(*day);

    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    connection.begin_immediate();
    const auto purge = [&](std::string_view sql) {
        connection.execute(sql, cutoff);
        return connection.query_integer("SELECT changes()");
    };
    PurgeCounts counts;
    counts.sailing_changes = purge("DELETE FROM sailing_changes WHERE travel_date < ?");
    counts.sailings = purge("DELETE FROM sailings WHERE travel_date < ?");
    counts.timetable_coverage = purge("DELETE FROM timetable_coverage WHERE travel_date < ?");
    return counts;
}

}  // namespace quellmar::core
