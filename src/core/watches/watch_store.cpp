// The watch table's writing side. An add reads the bookings through its own
// connection while its transaction is open, so a call with many records never
// waits on its own write lock.
#include "core/watches/watch_store.hpp"

#include "core/bookings/booked_departures.hpp"
#include "core/database/connection.hpp"
#include "core/database/initialize.hpp"
#include "core/vocabulary/clock_values.hpp"
#include "core/vocabulary/code_text.hpp"
#include "core/vocabulary/harbors.hpp"
#include "core/vocabulary/routes.hpp"
#include "core/vocabulary/status_labels.hpp"
#include "core/vocabulary/watch_intervals.hpp"
#include "frame/clock.hpp"
#include "frame/errors.hpp"
#include "frame/iso_time.hpp"
#include "frame/numbers.hpp"
#include "frame/utf8.hpp"

#include <sqlite3.h>
#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <tuple>

namespace quellmar::core {

namespace {

// Expects a code that is already upper-cased. Only these two codes make a sailing watchable; every
// other code is counted as skipped by the add.
bool is_sold_out(std::string_view upper_code) { return upper_code == "OVB" || upper_code == "DEP30"; }

// Lower-cases each decoded code point through utf8proc, so non-ASCII capitals are lowered too.
// Undecodable bytes go through the lossy decoder first, so the result is valid UTF-8.
std::string lower_text(std::string_view text) {
    std::u32string characters = frame::decode_utf8_lossy(text);
    for (char32_t& c : characters) {
        c = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
    }
    return frame::encode_utf8(characters);
}

// The given text wins. Otherwise the label of the first STATUS_LABELS entry whose code matches is
// used. An unknown code with blank text stores an empty status.
std::string status_text(std::string_view upper_code, std::string_view status) {
    if (!status.empty()) return std::string(status);
    for (const StatusLabel& label : STATUS_LABELS) {
        if (label.code == upper_code) return std::string(label.label);
    }
    return {};
}

// After each erase the search resumes at the cut position, so the characters that follow it are
// checked again and none are skipped.
void erase_every(std::string& text, std::string_view part) {
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
}

// A value that is not in the allowed set fails with ValidationError; it is never clamped to the
// nearest allowed value.
std::int64_t checked_interval(std::int64_t minutes) {
    if (!is_allowed_watch_interval(minutes)) throw ValidationError("Das Prüfintervall ist nicht freigegeben.");
    return minutes;
}

// (day, origin, destination, clock minutes); a missing clock equals another missing one.
using DepartureKey = std::tuple<std::string, std::string, std::string, std::optional<int>>;

// Active watches stored as free but never checked, and those the user has
// booked meanwhile.
std::vector<std::int64_t> invalid_watch_ids(ClosingConnection& connection) {
    // Bookings store harbor names and watches store codes, so the names are mapped to codes.
    // Clocks are compared as clock_minutes values rather than as text, so spellings that read as
    // the same minute match.
    std::set<DepartureKey> booked;
    {
        Statement statement = connection.prepare(
            "SELECT departure_date, departure_time, origin_name, destination_name FROM booking_journeys "
            "WHERE active = 1");
        while (statement.step()) {
            booked.emplace(statement.text(0), harbor_code_from_name(statement.text(2)),
                           harbor_code_from_name(statement.text(3)), clock_minutes(statement.text(1)));
        }
    }
    std::vector<std::int64_t> invalid;
    {
        Statement statement = connection.prepare(
            "SELECT id, travel_date, origin, destination, departure_time, last_status_code, last_checked_at "
            "FROM availability_watches WHERE active = 1 ORDER BY id");
        while (statement.step()) {
            // A watch that has been checked at least once is never ended by this rule, even when
            // its stored code is OK.
            const bool free_unchecked = statement.text(5) == "OK" && statement.text(6).empty();
            const DepartureKey key{statement.text(1), statement.text(2), statement.text(3),
                                   clock_minutes(statement.text(4))};
            // A watch that meets both conditions is still listed only once. The ids come out
            // ascending because of ORDER BY id.
            if (free_unchecked || booked.contains(key)) invalid.push_back(statement.integer(0));
        }
    }
    return invalid;
}

std::int64_t sweep_invalid(ClosingConnection& connection) {
    const std::vector<std::int64_t> invalid = invalid_watch_ids(connection);
    // Returning early means nothing is prepared or written when there is nothing to end.
    if (invalid.empty()) return 0;
    const std::string stamp = frame::now_iso();
    // One prepared statement is reset and rebound for each id. Every row ended by one sweep gets
    // the same updated_at stamp.
    Statement update = connection.prepare("UPDATE availability_watches SET active = 0, updated_at = ? WHERE id = ?");
    for (const std::int64_t id : invalid) {
        update.reset();
        update.bind_all(stamp, id);
        update.run();
    }
    // Returns the number of ids found, all of which exist, and runs inside whatever transaction
    // the caller has opened.
    return static_cast<std::int64_t>(invalid.size());
}

// The written forms of a UUID that Python's uuid.UUID accepts, any version,
// in canonical lower-case form.
std::optional<std::string> canonical_uuid(std::string_view installation_id) {
    // The prefixes are removed wherever they occur. Example: "{0123456789ABCDEF0123456789ABCDEF}"
    // loses its braces, is checked as 32 hex digits, and becomes
    // "01234567-89ab-cdef-0123-456789abcdef".
    std::string text(installation_id);
    erase_every(text, "urn:");
    erase_every(text, "uuid:");
    // Strips any run of leading and trailing braces. Text made only of braces becomes empty and
    // then fails the length check.
    const std::size_t first = text.find_first_not_of("{}");
    text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of("{}") - first + 1);
    erase_every(text, "-");
    // The cast to unsigned char keeps isxdigit defined for high bytes; any non-ASCII byte fails
    // the hex test.
    const bool hex = std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
    if (text.size() != 32 || !hex) return std::nullopt;
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    // Regroups the 32 digits as 8-4-4-4-12.
    return text.substr(0, 8) + "-" + text.substr(8, 4) + "-" + text.substr(12, 4) + "-" + text.substr(16, 4) + "-" +
           text.substr(20);
}

}  // namespace

std::string checked_installation_id(std::string_view installation_id) {
    std::optional<std::string> identity = canonical_uuid(installation_id);
    if (!identity) throw ValidationError("Die Installations-ID ist keine UUID.");
    return *std::move(identity);
}

// A non-UUID passes through unchanged, and empty text stays empty, which the listing treats as
// every installation.
std::string installation_id_for_lookup(std::string_view installation_id) {
    return canonical_uuid(installation_id).value_or(std::string(installation_id));
}

WatchAddCounts add_availability_watches(std::span<const WatchSailing> sailings, std::string_view installation_id,
                                        std::string_view interval_minutes, std::string_view email_address,
                                        const std::filesystem::path& db) {
    // The identity is checked before the interval text is parsed, so a bad identity is reported
    // even when the interval is also bad. The canonical form passes the second check unchanged.
    const std::string identity = checked_installation_id(installation_id);
    const std::optional<std::int64_t> interval = frame::parse_whole_number(interval_minutes);
    if (!interval) throw ValidationError("Das Prüfintervall ist keine ganze Zahl.");
    return add_availability_watches(sailings, identity, *interval, email_address, db);
}

WatchAddCounts add_availability_watches(std::span<const WatchSailing> sailings, std::string_view installation_id,
                                        std::int64_t interval_minutes, std::string_view email_address,
                                        const std::filesystem::path& db) {
    // All validation and normalising happens before the database is opened, so bad input leaves
    // the file untouched.
    const std::string identity = checked_installation_id(installation_id);
    const std::int64_t interval = checked_interval(interval_minutes);
    const std::string email = lower_text(frame::trim_unicode(email_address));
    // One stamp per call, so the created_at and updated_at of new rows, and the updated_at of
    // re-activated rows, are all equal.
    const std::string stamp = frame::now_iso();

    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    // The write lock is taken up front so that the probes and upserts of every record run in one
    // transaction.
    connection.begin_immediate();

    // This probe only decides whether a record counts as added or updated, which the upsert alone
    // does not report.
    Statement existing = connection.prepare(
        "SELECT 1 FROM availability_watches WHERE installation_id = ? AND travel_date = ? AND origin = ? "
        "AND destination = ? AND departure_time = ?");
    // On conflict, created_at and last_checked_at are kept and a blank email keeps the stored one.
    // The row is made active again and notification_sent_at is cleared, so a re-added watch can
    // give notice again.
    Statement upsert = connection.prepare(
        "INSERT INTO availability_watches (installation_id, email_address, travel_date, origin, destination, "
        "departure_time, interval_minutes, active, created_at, updated_at, last_status_code, last_status) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?) "
        "ON CONFLICT (installation_id, travel_date, origin, destination, departure_time) DO UPDATE SET "
        "email_address = CASE WHEN excluded.email_address <> '' THEN excluded.email_address "
        "ELSE availability_watches.email_address END, "
        "interval_minutes = excluded.interval_minutes, active = 1, updated_at = excluded.updated_at, "
        "last_status_code = excluded.last_status_code, last_status = excluded.last_status, "
        "notification_sent_at = ''");

    WatchAddCounts counts;
    for (const WatchSailing& sailing : sailings) {
        const std::string code = upper_for_codes(sailing.status_code);
        // day() takes travel_date, or date when travel_date is empty. A text that does not parse
        // as a date skips the record.
        const std::optional<frame::Date> day = frame::parse_iso_date(sailing.day());
        if (!is_sold_out(code) || !day || !is_known_direction(sailing.origin, sailing.destination) ||
            !clock_parts(sailing.departure_time)) {
            ++counts.skipped;
            continue;
        }
        // The normalised day and the trimmed clock are used both for the probe and for the stored
        // row, so repeated adds meet the unique key.
        const std::string travel_date = frame::format_iso_date(*day);
        const std::string clock = frame::trim_unicode(sailing.departure_time);
        // A departure the user has already booked is not watched and counts as skipped.
        if (is_booked_departure(connection, travel_date, sailing.origin, sailing.destination, clock)) {
            ++counts.skipped;
            continue;
        }
        existing.reset();
        existing.bind_all(identity, travel_date, sailing.origin, sailing.destination, clock);
        // The statement is reset right after its single step, so the probe holds no pending row
        // while the upsert writes.
        const bool existed = existing.step();
        existing.reset();

        upsert.reset();
        // The binds follow the eleven placeholders in order; created_at and updated_at both
        // receive the stamp.
        upsert.bind_all(identity, email, travel_date, sailing.origin, sailing.destination, clock, interval, stamp,
                        stamp, code, status_text(code, sailing.status));
        upsert.run();
        ++(existed ? counts.updated : counts.added);
    }
    return counts;
}

std::vector<AvailabilityWatch> get_availability_watches(std::optional<std::string_view> installation_id,
                                                        bool active_only, const std::filesystem::path& db) {
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    // Reading first keeps the usual case (nothing to end) free of the write
    // lock; when something is due it is found again under the lock.
    if (active_only && !invalid_watch_ids(connection).empty()) {
        connection.begin_immediate();
        sweep_invalid(connection);
    }
    // Both nullopt and an empty string list every installation.
    const std::string identity = installation_id_for_lookup(installation_id.value_or(std::string_view{}));
    // "1 = 1" lets each optional filter be appended with AND. The only placeholder is the
    // identity, which is bound at index 1.
    std::string sql = "SELECT " + std::string(WATCH_COLUMNS) + " FROM availability_watches WHERE 1 = 1";
    if (!identity.empty()) sql += " AND installation_id = ?";
    if (active_only) sql += " AND active = 1";
    // departure_time sorts as text, so "10:05" comes before "9:30" on the same day.
    sql += " ORDER BY travel_date, departure_time, origin, destination, id";
    Statement statement = connection.prepare(sql);
    if (!identity.empty()) statement.bind(1, identity);
    std::vector<AvailabilityWatch> watches;
    while (statement.step()) watches.push_back(read_watch(statement));
    return watches;
}

std::int64_t deactivate_invalid_availability_watches(const std::filesystem::path& db) {
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    // The sweep runs under the write lock, so the rows it finds are the rows it ends.
    connection.begin_immediate();
    return sweep_invalid(connection);
}

std::int64_t deactivate_availability_watches(std::span<const std::int64_t> watch_ids,
                                             const std::filesystem::path& db) {
    // The set removes duplicate ids, so a repeated id is updated and counted once. An empty list
    // returns 0 without opening the database.
    const std::set<std::int64_t> ids(watch_ids.begin(), watch_ids.end());
    if (ids.empty()) return 0;
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    const std::string stamp = frame::now_iso();
    // No transaction is opened, so each update stands on its own.
    Statement update = connection.prepare("UPDATE availability_watches SET active = 0, updated_at = ? WHERE id = ?");
    std::int64_t touched = 0;
    for (const std::int64_t id : ids) {
        update.reset();
        update.bind_all(stamp, id);
        update.run();
        // sqlite3_changes gives 1 for an existing id and 0 for an unknown one. A watch that is
        // already inactive still counts, because the UPDATE matches it anyway.
        touched += sqlite3_changes(connection.handle());
    }
    return touched;
}

std::int64_t deactivate_availability_watches(std::span<const std::string> watch_ids,
                                             const std::filesystem::path& db) {
    std::vector<std::int64_t> ids;
    ids.reserve(watch_ids.size());
    // Every text is parsed before anything is written, so one bad identifier fails the whole call
    // and no watch is ended.
    for (const std::string& text : watch_ids) {
        const std::optional<std::int64_t> id = frame::parse_whole_number(text);
        if (!id) throw ValidationError("Die Kennung der Vormerkung ist keine ganze Zahl.");
        ids.push_back(*id);
    }
    return deactivate_availability_watches(std::span<const std::int64_t>(ids), db);
}

}  // namespace quellmar::core
