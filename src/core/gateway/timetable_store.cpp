// Saving fetched timetables with change detection, and reading them back in
// departure order after the local departed marking.
#include "core/gateway/timetable_store.hpp"

#include "core/database/connection.hpp"
#include "core/database/initialize.hpp"
#include "core/vocabulary/clock_values.hpp"
#include "frame/errors.hpp"
#include "frame/numbers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace quellmar::core {

namespace {

// The SQL in due_departures spells the same code as a literal, so the two must change together.
constexpr std::string_view DEPARTED_CODE = "DEP";
constexpr std::string_view DEPARTED_STATUS = "Abgefahren";

// Declared ahead because get_sailings and get_sailings_of_day_routes call it before its definition
// further down.
std::size_t mark_departed_on(ClosingConnection& connection, const frame::DateTime& current_time);

// Views only: the caller's strings must outlive every DayRoute and every ChangeWriter built from
// them.
struct DayRoute {
    std::string_view travel_date;
    std::string_view origin;
    std::string_view destination;
};

// Prepares the change insert once per day-route save and reruns it for each added, changed or
// removed departure, all with the same route and stamp.
class ChangeWriter {
public:
    // stamp_ is kept by reference, so the stamp string passed in must live as long as the writer.
    ChangeWriter(ClosingConnection& connection, const DayRoute& route, const std::string& stamp)
        : statement_(connection.prepare(
              "INSERT INTO sailing_changes (travel_date, origin, destination, departure_time, voyage_number, "
              "change_type, old_status_code, new_status_code, summary, changed_at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")),
          route_(route),
          stamp_(stamp) {}

    void write(const SailingFields& row, std::string_view change_type, std::string_view old_status_code,
               std::string_view new_status_code, std::string_view summary) {
        // Reset before rebinding, so the prepared statement can run again after the previous row.
        statement_.reset();
        statement_.bind_all(route_.travel_date, route_.origin, route_.destination, row.departure_time,
                            row.voyage_number, change_type, old_status_code, new_status_code, summary, stamp_);
        statement_.run();
    }

private:
    Statement statement_;
    DayRoute route_;
    const std::string& stamp_;
};

}  // namespace

// Flattens the stored row into one object: day and route, the departure fields, then the change
// and fetch data, in this fixed order.
nlohmann::ordered_json to_json(const StoredSailing& sailing) {
    nlohmann::ordered_json json;
    json["id"] = sailing.id;
    json["travel_date"] = sailing.travel_date;
    json["origin"] = sailing.origin;
    json["destination"] = sailing.destination;
    json["departure_time"] = sailing.fields.departure_time;
    json["arrival_time"] = sailing.fields.arrival_time;
    json["duration_min"] = sailing.fields.duration_min;
    json["vessel_code"] = sailing.fields.vessel_code;
    json["vessel_name"] = sailing.fields.vessel_name;
    json["voyage_number"] = sailing.fields.voyage_number;
    json["status_code"] = sailing.fields.status_code;
    json["status"] = sailing.fields.status;
    json["last_changed_at"] = sailing.last_changed_at;
    json["change_summary"] = sailing.change_summary;
    json["fetched_at"] = sailing.fetched_at;
    json["source"] = sailing.source;
    return json;
}

// The indexes follow the column order of SAILING_COLUMNS; changing that list means changing these
// indexes with it.
StoredSailing read_sailing(const Statement& statement) {
    StoredSailing sailing;
    sailing.id = statement.integer(0);
    sailing.travel_date = statement.text(1);
    sailing.origin = statement.text(2);
    sailing.destination = statement.text(3);
    sailing.fields.departure_time = statement.text(4);
    sailing.fields.arrival_time = statement.text(5);
    sailing.fields.duration_min = statement.integer(6);
    sailing.fields.vessel_code = statement.text(7);
    sailing.fields.vessel_name = statement.text(8);
    sailing.fields.voyage_number = statement.text(9);
    sailing.fields.status_code = statement.text(10);
    sailing.fields.status = statement.text(11);
    sailing.last_changed_at = statement.text(12);
    sailing.change_summary = statement.text(13);
    sailing.fetched_at = statement.text(14);
    sailing.source = statement.text(15);
    return sailing;
}

// Every row is normalized before the database is opened, so any error from normalize_sailing
// surfaces before anything is written.
std::size_t save_timetable(std::string_view travel_date, std::string_view origin, std::string_view destination,
                           std::span<const SailingRow> rows, const std::string& source,
                           const std::filesystem::path& db, const SaveTimetableHooks& hooks) {
    std::vector<SailingFields> normalized;
    normalized.reserve(rows.size());
    for (const SailingRow& row : rows) normalized.push_back(normalize_sailing(row));
    return save_timetable(travel_date, origin, destination, normalized, source, db, hooks);
}

// A JSON null counts as an empty list: the day-route is saved with no departures and its coverage
// still recorded with a count of 0; any other non-array is refused.
std::size_t save_timetable(std::string_view travel_date, std::string_view origin, std::string_view destination,
                           const nlohmann::ordered_json& rows, const std::string& source,
                           const std::filesystem::path& db, const SaveTimetableHooks& hooks) {
    std::vector<SailingFields> normalized;
    if (rows.is_array()) {
        normalized.reserve(rows.size());
        for (const nlohmann::ordered_json& row : rows) normalized.push_back(normalize_sailing(row));
    } else if (!rows.is_null()) {
        throw ValidationError("Die Fahrplanzeilen sind keine Liste.");
    }
    return save_timetable(travel_date, origin, destination, normalized, source, db, hooks);
}

namespace {

// The save of one day-route inside the caller's write transaction (taken
// before the first read: two saves of one day-route must not both compare
// against the same previous rows).
std::size_t store_day_route(ClosingConnection& connection, std::string_view travel_date, std::string_view origin,
                            std::string_view destination, const std::vector<SailingFields>& rows,
                            const std::string& source, const std::string& stamp) {
    const DayRoute route{travel_date, origin, destination};

    // Of several stored rows with one identity the last by id is compared.
    std::map<SailingIdentity, StoredSailing> previous;
    {
        // ORDER BY id is what makes insert_or_assign below keep the last stored row: ids 4 and 9
        // with one identity leave row 9 in the map.
        Statement statement = connection.prepare(
            fmt::format("SELECT {} FROM sailings WHERE travel_date = ? AND origin = ? AND destination = ? ORDER BY id",
                        SAILING_COLUMNS));
        statement.bind_all(travel_date, origin, destination);
        while (statement.step()) {
            StoredSailing sailing = read_sailing(statement);
            const SailingIdentity identity = sailing_identity(sailing.fields);
            previous.insert_or_assign(identity, std::move(sailing));
        }
    }
    // Added is reported only once the day-route was fetched before; on the first save every row is
    // new, but none gets an added change row.
    const bool had_coverage =
        connection.query_text("SELECT 1 FROM timetable_coverage WHERE travel_date = ? AND origin = ? AND destination = ?",
                              travel_date, origin, destination)
            .has_value();

    // All rows of the day-route are replaced, so departures get new ids on every save;
    // carried-over data comes from the previous map, not from the table.
    connection.execute("DELETE FROM sailings WHERE travel_date = ? AND origin = ? AND destination = ?", travel_date,
                       origin, destination);

    ChangeWriter changes(connection, route, stamp);
    Statement insert = connection.prepare(
        "INSERT INTO sailings (travel_date, origin, destination, departure_time, arrival_time, duration_min, "
        "vessel_code, vessel_name, voyage_number, status_code, status, last_changed_at, change_summary, "
        "fetched_at, source) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Identities of the incoming rows, used after the loop to find the departures that vanished.
    std::set<SailingIdentity> current;
    for (const SailingFields& row : rows) {
        const SailingIdentity identity = sailing_identity(row);
        current.insert(identity);
        // Two incoming rows with one identity are both inserted and both compared against the same
        // previous row.
        const auto found = previous.find(identity);
        const StoredSailing* old = found == previous.end() ? nullptr : &found->second;
        const std::vector<std::string_view> changed =
            old != nullptr ? changed_fields(old->fields, row) : std::vector<std::string_view>{};
        // A row without a previous match counts as added only when coverage existed; otherwise it
        // is stored with an empty summary and an empty last_changed_at.
        const bool added = old == nullptr && had_coverage;

        std::string summary;
        std::string last_changed_at;
        // Summary and last_changed_at move together: a new change takes the fresh description and
        // stamp, while an unchanged row keeps the previous summary and time, so a change stays
        // visible across later identical fetches.
        if (added) {
            summary = ADDED_SUMMARY;
        } else if (!changed.empty()) {
            summary = change_description(old->fields, row, changed);
        } else if (old != nullptr) {
            summary = old->change_summary;
        }
        if (added || !changed.empty()) {
            last_changed_at = stamp;
        } else if (old != nullptr) {
            last_changed_at = old->last_changed_at;
        }

        insert.reset();
        // fetched_at is the stamp of this save for every row, changed or not.
        insert.bind_all(travel_date, origin, destination, row.departure_time, row.arrival_time, row.duration_min,
                        row.vessel_code, row.vessel_name, row.voyage_number, row.status_code, row.status,
                        last_changed_at, summary, stamp, source);
        insert.run();

        // Unchanged rows write no change row; a changed row records the old and new status codes
        // even when only another field differed.
        if (added) {
            changes.write(row, "added", "", row.status_code, summary);
        } else if (!changed.empty()) {
            changes.write(row, "changed", old->fields.status_code, row.status_code, summary);
        }
    }

    // Vanished departures, in the order they were stored.
    std::vector<const StoredSailing*> removed;
    // The map iterates in identity order, so the pointers are sorted by id to report removals in
    // storage order.
    for (const auto& [identity, sailing] : previous) {
        if (!current.contains(identity)) removed.push_back(&sailing);
    }
    std::ranges::sort(removed, {}, &StoredSailing::id);
    for (const StoredSailing* sailing : removed) {
        // A removed departure records its last status as the old code and an empty new code.
        changes.write(sailing->fields, "removed", sailing->fields.status_code, "", REMOVED_SUMMARY);
    }

    // The coverage row is upserted on every save, also with zero rows, which is what makes
    // had_coverage true next time.
    connection.execute(
        "INSERT INTO timetable_coverage (travel_date, origin, destination, fetched_at, result_count, source) "
        "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (travel_date, origin, destination) DO UPDATE SET "
        "fetched_at = excluded.fetched_at, result_count = excluded.result_count, source = excluded.source",
        travel_date, origin, destination, stamp, static_cast<std::int64_t>(rows.size()), source);
    // The count is of incoming rows, duplicates included.
    return rows.size();
}

}  // namespace

std::size_t save_timetable(std::string_view travel_date, std::string_view origin, std::string_view destination,
                           const std::vector<SailingFields>& rows, const std::string& source,
                           const std::filesystem::path& db, const SaveTimetableHooks& hooks) {
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    // One stamp per save, taken before the write lock; hooks.now, when set, replaces the clock.
    const std::string stamp = hooks.now ? hooks.now() : frame::now_iso();
    connection.begin_immediate();
    const std::size_t stored = store_day_route(connection, travel_date, origin, destination, rows, source, stamp);
    // before_commit runs once all writes of the save are done, just before the function returns.
    if (hooks.before_commit) hooks.before_commit();
    return stored;
}

// All day-routes share one transaction, each inside its own savepoint with its own stamp; the
// return value counts day-routes, not rows.
std::size_t save_timetables(const DayRouteSource& next_day_route, const std::string& source,
                            const std::filesystem::path& db, const SaveTimetableHooks& hooks) {
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    connection.begin_immediate();
    std::size_t stored = 0;
    // The source is called until it yields no value; an exception from the source itself passes
    // out without the savepoint handling below.
    while (const std::optional<DayRouteRows> day_route_read = next_day_route()) {
        const DayRouteRows& day_route = *day_route_read;
        const std::string stamp = hooks.now ? hooks.now() : frame::now_iso();
        connection.execute("SAVEPOINT day_route");
        try {
            store_day_route(connection, day_route.travel_date, day_route.origin, day_route.destination, day_route.rows,
                            source, stamp);
        } catch (...) {
            // Undo this day-route alone; those before it are kept.
            connection.execute("ROLLBACK TO day_route");
            connection.execute("RELEASE day_route");
            // COMMIT ends the transaction begun above before the error is rethrown, so the
            // day-routes stored so far are written even though this call fails.
            connection.execute("COMMIT");
            throw;
        }
        connection.execute("RELEASE day_route");
        ++stored;
    }
    // Runs once, after the last day-route.
    if (hooks.before_commit) hooks.before_commit();
    return stored;
}

// Pads the hour to two digits so that text order matches clock order: "7:05" becomes "07:05" and
// sorts before "12:30". Text without a colon gets the prefix "00:", so "0705" gives "00:0705".
std::string departure_sort_text(std::string_view departure_time) {
    const std::size_t colon = departure_time.find(':');
    if (colon == std::string_view::npos) return "00:" + std::string(departure_time);
    const std::string_view hour_text = departure_time.substr(0, colon);
    const std::string rest(departure_time.substr(colon + 1));
    const std::optional<std::int64_t> hour = frame::parse_whole_number(hour_text);
    // An hour that is no number keeps its text, so such rows still sort.
    if (!hour) return std::string(hour_text) + ":" + rest;
    return fmt::format("{:02d}:{}", *hour, rest);
}

namespace {

// Resetting first lets one prepared statement serve several day-routes. The stable sort keeps id
// order among rows with the same key, such as departures given as "9:00" and "09:00".
std::vector<StoredSailing> read_day_route(Statement& statement, std::string_view travel_date, std::string_view origin,
                                          std::string_view destination) {
    statement.reset();
    statement.bind_all(travel_date, origin, destination);
    std::vector<std::pair<std::string, StoredSailing>> keyed;
    while (statement.step()) {
        StoredSailing sailing = read_sailing(statement);
        keyed.emplace_back(departure_sort_text(sailing.fields.departure_time), std::move(sailing));
    }
    std::ranges::stable_sort(keyed, {}, &std::pair<std::string, StoredSailing>::first);
    std::vector<StoredSailing> sailings;
    sailings.reserve(keyed.size());
    for (auto& entry : keyed) sailings.push_back(std::move(entry.second));
    return sailings;
}

// Rows come in id order, which the stable sort in read_day_route keeps for equal departure keys.
Statement day_route_select(ClosingConnection& connection) {
    return connection.prepare(fmt::format(
        "SELECT {} FROM sailings WHERE travel_date = ? AND origin = ? AND destination = ? ORDER BY id", SAILING_COLUMNS));
}

}  // namespace

// The departed marking runs before the read, so a due departure is returned already marked as
// departed.
std::vector<StoredSailing> get_sailings(std::string_view travel_date, std::string_view origin,
                                        std::string_view destination, const std::filesystem::path& db,
                                        const frame::DateTime& current_time) {
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    mark_departed_on(connection, current_time);
    Statement statement = day_route_select(connection);
    return read_day_route(statement, travel_date, origin, destination);
}

std::map<DayRouteKey, std::vector<StoredSailing>> get_sailings_of_day_routes(std::span<const DayRouteKey> day_routes,
                                                                              const std::filesystem::path& db,
                                                                              const frame::DateTime& current_time) {
    std::map<DayRouteKey, std::vector<StoredSailing>> result;
    // An empty request opens no database and marks nothing.
    if (day_routes.empty()) return result;
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    mark_departed_on(connection, current_time);
    Statement statement = day_route_select(connection);
    // A key asked for twice is read once; the map holds each key's rows sorted by departure.
    for (const DayRouteKey& key : day_routes) {
        if (result.contains(key)) continue;
        result.emplace(key, read_day_route(statement, key.travel_date, key.origin, key.destination));
    }
    return result;
}

namespace {

// Must match the first column of ix_sailings_pending word for word.
constexpr std::string_view PLAIN_DATE = "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]";

// Ids of the stored departures that are due: before today, or today at or
// before the current minute. Rows with an unreadable date are skipped.
std::vector<std::int64_t> due_departures(ClosingConnection& connection, const frame::DateTime& current_time) {
    // Dates compare as whole days and times as hour and minute, so at 14:05 a departure at 14:05
    // is due and one at 14:06 is not.
    const frame::Date today = current_time.date;
    const std::pair<int, int> now_minute{current_time.hour, current_time.minute};
    std::vector<std::int64_t> due;
    // Read from the partial index of rows not yet departed: plain ISO dates
    // up to today, and the rare rows whose date has another form.
    static const std::string sql = fmt::format(
        "SELECT id, travel_date, departure_time FROM sailings INDEXED BY ix_sailings_pending "
        "WHERE status_code <> 'DEP' AND (travel_date GLOB '{0}') = 1 AND travel_date <= ? "
        "UNION ALL SELECT id, travel_date, departure_time FROM sailings INDEXED BY ix_sailings_pending "
        "WHERE status_code <> 'DEP' AND (travel_date GLOB '{0}') = 0",
        PLAIN_DATE);
    // The query text is built once; the GLOB checks only the shape, so a plain-looking but
    // impossible date is still dropped by parse_iso_date below.
    Statement select = connection.prepare(sql);
    // Comparing against today's ISO text works for plain dates because their digits order like the
    // days.
    select.bind_all(frame::format_iso_date(today));
    while (select.step()) {
        const std::optional<frame::Date> day = frame::parse_iso_date(select.text(1));
        // Rows whose date does not parse are never marked, however old they are.
        if (!day) continue;
        if (*day < today) {
            due.push_back(select.integer(0));
        } else if (*day == today) {
            // A row of today whose departure time clock_parts cannot read is left unmarked.
            const std::optional<ClockTime> clock = clock_parts(select.text(2));
            if (clock && std::pair{clock->hour, clock->minute} <= now_minute) due.push_back(select.integer(0));
        }
    }
    return due;
}

// The marking on an initialised file. Most calls find nothing due and take
// no write lock; otherwise the rows are read again under the lock, so a
// save in between cannot hand a marked id to another departure.
std::size_t mark_departed_on(ClosingConnection& connection, const frame::DateTime& current_time) {
    if (due_departures(connection, current_time).empty()) return 0;
    connection.begin_immediate();
    const std::vector<std::int64_t> departed = due_departures(connection, current_time);

    // Microseconds are dropped so the stamp carries whole seconds.
    frame::DateTime stamp_time = current_time;
    stamp_time.microsecond = 0;
    const std::string stamp = frame::format_iso_datetime(stamp_time);
    Statement update = connection.prepare(
        "UPDATE sailings SET status_code = ?, status = ?, last_changed_at = ?, change_summary = ? WHERE id = ?");
    for (std::int64_t id : departed) {
        update.reset();
        // The change summary is overwritten too, and no sailing_changes row is written for the
        // marking.
        update.bind_all(DEPARTED_CODE, DEPARTED_STATUS, stamp, DEPARTED_SUMMARY, id);
        update.run();
    }
    // Counts the rows found due under the lock, not those of the first read.
    return departed.size();
}

}  // namespace

// Opens and initialises the file itself; returns how many departures this call marked.
std::size_t mark_departed_sailings(const std::filesystem::path& db, const frame::DateTime& current_time) {
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    return mark_departed_on(connection, current_time);
}

}  // namespace quellmar::core
