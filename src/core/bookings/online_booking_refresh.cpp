// One online booking read: cache check, gateway read, saves, deactivation of
// vanished journeys and the import run, in that order, so a failure at any
// step leaves no import run and the next read goes online again.
#include "core/bookings/online_booking_refresh.hpp"

#include "core/bookings/booking_journey_store.hpp"
#include "core/bookings/import_runs.hpp"
#include "core/bookings/online_booking_payload.hpp"
#include "core/database/connection.hpp"
#include "core/database/initialize.hpp"
#include "core/database/journey_key.hpp"
#include "core/vocabulary/harbors.hpp"
#include "frame/iso_time.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quellmar::core {

namespace {

// (booking number, ISO date) of one journey, all the counts look at.
using JourneyDay = std::pair<std::string, std::string>;

// The four counts are: distinct bookings, all journeys, distinct bookings with a journey on or
// after today, and journeys on or after today. ISO text of fixed width compares like dates. For
// example, booking A yesterday, A tomorrow and B tomorrow give 2, 3, 2, 2.
void count_journeys(const std::vector<JourneyDay>& journeys, const std::string& today, OnlineBookingResult& result) {
    std::set<std::string> bookings;
    std::set<std::string> future_bookings;
    std::int64_t future_journeys = 0;
    for (const auto& [number, date] : journeys) {
        bookings.insert(number);
        if (date >= today) {
            future_bookings.insert(number);
            ++future_journeys;
        }
    }
    result.online_bookings = static_cast<std::int64_t>(bookings.size());
    result.online_journeys = static_cast<std::int64_t>(journeys.size());
    result.future_bookings = static_cast<std::int64_t>(future_bookings.size());
    result.future_journeys = future_journeys;
}

std::string local_date_text(frame::Clock::time_point when) {
    return frame::format_iso_date(frame::local_datetime(when).date);
}

// A journey counts as online when any of its sources has the online type. Both callers rely on the
// column order id, key, number, date.
constexpr std::string_view ACTIVE_ONLINE_JOURNEYS =
    "SELECT j.id, j.journey_key, j.booking_number, j.departure_date FROM booking_journeys j "
    "WHERE j.active = 1 AND EXISTS (SELECT 1 FROM booking_sources s WHERE s.journey_id = j.id AND s.source_type = ?) "
    "ORDER BY j.id";

// Sets every active online journey whose key was not listed inactive, in
// one transaction; journeys known only from other sources stay.
std::int64_t deactivate_vanished_online_journeys(const std::set<std::string>& current_keys,
                                                 const std::filesystem::path& db) {
    // An empty current_keys, such as an empty list online, deactivates every active online
    // journey.
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    connection.begin_immediate();
    std::vector<std::int64_t> vanished;
    {
        Statement select = connection.prepare(ACTIVE_ONLINE_JOURNEYS);
        select.bind_all(ONLINE_SOURCE_TYPE);
        while (select.step()) {
            if (!current_keys.contains(select.text(1))) vanished.push_back(select.integer(0));
        }
    }
    Statement update = connection.prepare("UPDATE booking_journeys SET active = 0 WHERE id = ?");
    for (const std::int64_t id : vanished) {
        // reset comes before each rebind so one prepared statement serves every id.
        update.reset();
        update.bind_all(id);
        update.run();
    }
    return static_cast<std::int64_t>(vanished.size());
}

// Uses the steady clock, so the duration ignores wall-clock changes and services.now.
std::int64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

std::optional<OnlineBookingResult> cached_online_booking_counts(const std::filesystem::path& db,
                                                                frame::Clock::time_point now) {
    const std::optional<std::string> finished_at = last_import_finished_at(ONLINE_SOURCE_TYPE, db);
    // With no run yet, or a stamp that cannot be parsed, there is no cache and the caller reads
    // online.
    if (!finished_at) return std::nullopt;
    const std::optional<frame::DateTime> finished = frame::parse_iso_datetime(*finished_at);
    if (!finished) return std::nullopt;
    // The age is floored at 0, so a stamp later than now counts as fresh. For example, 120 s old
    // leaves 180 s remaining; 300 s is no longer cached.
    const std::int64_t age = std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::seconds>(now - frame::to_time_point(*finished)).count());
    if (age >= ONLINE_BOOKING_CACHE_SECONDS) return std::nullopt;

    // The connection closes at the end of this scope, before counting.
    std::vector<JourneyDay> journeys;
    {
        ClosingConnection connection = connect_db(db);
        initialize_database(connection);
        Statement select = connection.prepare(ACTIVE_ONLINE_JOURNEYS);
        select.bind_all(ONLINE_SOURCE_TYPE);
        while (select.step()) journeys.emplace_back(select.text(2), select.text(3));
    }
    OnlineBookingResult result;
    // "Today" comes from the now argument, not from the system clock.
    count_journeys(journeys, local_date_text(now), result);
    result.cache_age_seconds = age;
    result.cache_remaining_seconds = ONLINE_BOOKING_CACHE_SECONDS - age;
    result.served_from_cache = 1;
    return result;
}

OnlineBookingResult refresh_online_bookings(const std::optional<AccountConfig>& config, const std::filesystem::path& db,
                                            const OnlineBookingServices& services) {
    // Settings are loaded only when no config was given.
    const AccountConfig settings = config ? *config : load_config();
    // The run's stamps come from the injectable wall clock; the duration is measured separately on
    // the steady clock.
    const std::string started_at = frame::iso_timestamp(services.now());
    const auto started = std::chrono::steady_clock::now();

    // A cache hit contacts no gateway and writes nothing, not even an import run, so the cache age
    // keeps counting from the last real read.
    if (std::optional<OnlineBookingResult> cached = cached_online_booking_counts(db, services.now())) {
        cached->duration_ms = elapsed_ms(started);
        return *cached;
    }

    // The client is only created after a cache miss, and only with the read-only booking role.
    GatewayClient client(AccountRole::BOOKING_READONLY, settings.booking_credential_target(), services.gateway);
    // A failing fetch throws here, before any journey, deactivation or run is written.
    const std::vector<ParsedJourney> parsed = parse_online_booking_payload(client.fetch_bookings_readonly());

    std::set<std::string> current_keys;
    std::int64_t saved = 0;
    std::vector<JourneyDay> journey_days;
    for (const ParsedJourney& journey : parsed) {
        // The parser already gives an ISO date, which iso_date inside the save maps to itself, so
        // this key equals the one the save writes.
        current_keys.insert(journey_key(journey.booking_number, journey.departure_date, journey.departure_time,
                                        normalize_port(journey.origin_name), normalize_port(journey.destination_name)));
        // Every parsed crossing is counted, including any that the save rejects.
        journey_days.emplace_back(journey.booking_number, journey.departure_date);
        const bool stored = save_booking_journey(
            BookingJourneyInput{.booking_number = journey.booking_number,
                                .departure_date = journey.departure_date,
                                .departure_time = journey.departure_time,
                                .origin_name = journey.origin_name,
                                .destination_name = journey.destination_name,
                                .status = journey.status,
                                .is_return = journey.is_return == "1",
                                .active = true,
                                .source_type = std::string(ONLINE_SOURCE_TYPE),
                                .source_ref = std::string(ONLINE_SOURCE_REF),
                                .source_label = std::string(ONLINE_SOURCE_LABEL)},
            db);
        // saved counts only accepted journeys; each save opens its own connection and transaction.
        if (stored) ++saved;
    }
    // Deactivation runs after all saves, so every listed journey, whether just inserted or
    // revived, carries a current key and stays active.
    const std::int64_t deactivated = deactivate_vanished_online_journeys(current_keys, db);

    OnlineBookingResult result;
    count_journeys(journey_days, local_date_text(services.now()), result);
    result.journeys_saved = saved;
    result.journeys_deactivated = deactivated;
    // A fresh read grants the full cache time; cache_age_seconds keeps its default.
    result.cache_remaining_seconds = ONLINE_BOOKING_CACHE_SECONDS;

    // The run is written last and stamped with services.now, the same clock the cache check later
    // measures its age against.
    save_import_run(ImportRun{.source_type = std::string(ONLINE_SOURCE_TYPE),
                              .source_ref = std::string(ONLINE_IMPORT_REF),
                              .started_at = started_at,
                              .finished_at = frame::iso_timestamp(services.now()),
                              .records_seen = result.online_journeys,
                              .journeys_saved = saved,
                              .note = "Nur clientData gelesen; " + std::to_string(result.future_bookings) +
                                      " zukünftige Buchungen"},
                    db);
    // The duration includes writing the import run.
    result.duration_ms = elapsed_ms(started);
    return result;
}

}  // namespace quellmar::core
