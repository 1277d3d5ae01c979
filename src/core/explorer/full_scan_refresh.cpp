// The 30-percent rule on stored coverage and sailings. Moments are handled as
// microseconds since the epoch with an explicit offset, so the result does
// not depend on the computer's zone once the current moment is given.
#include "core/explorer/full_scan_refresh.hpp"

#include "core/gateway/coverage.hpp"
#include "core/gateway/timetable_store.hpp"
#include "core/vocabulary/clock_values.hpp"
#include "frame/clock.hpp"
#include "frame/errors.hpp"

#include <algorithm>

namespace quellmar::core {

namespace {

constexpr std::int64_t MICROS_PER_SECOND = 1'000'000;
constexpr std::int64_t SECONDS_PER_DAY = 86'400;

// Microseconds since the epoch of a stamp that carries an offset.
std::int64_t epoch_micros(const frame::DateTime& stamp) {
    // Subtracting the offset turns the written clock time into UTC: 10:00 at +3600 counts as 09:00
    // UTC. A stamp without an offset is taken as UTC here, so callers fill in an offset first.
    const std::int64_t seconds = frame::days_since_epoch(stamp.date) * SECONDS_PER_DAY + stamp.hour * 3600LL +
                                 stamp.minute * 60LL + stamp.second - stamp.utc_offset_seconds.value_or(0);
    return seconds * MICROS_PER_SECOND + stamp.microsecond;
}

// The moment written in the given offset.
frame::DateTime at_offset(std::int64_t micros, int offset_seconds) {
    // The offset is added before splitting into days, so the fields come out as clock time in that
    // zone. The floor correction puts moments before the epoch on the previous day with a positive
    // remainder.
    const std::int64_t local = micros + offset_seconds * MICROS_PER_SECOND;
    const std::int64_t micros_per_day = SECONDS_PER_DAY * MICROS_PER_SECOND;
    std::int64_t days = local / micros_per_day;
    std::int64_t rest = local % micros_per_day;
    if (rest < 0) {
        rest += micros_per_day;
        days -= 1;
    }
    const std::int64_t seconds = rest / MICROS_PER_SECOND;
    frame::DateTime stamp;
    stamp.date = frame::date_from_days(days);
    stamp.hour = static_cast<int>(seconds / 3600);
    stamp.minute = static_cast<int>(seconds / 60 % 60);
    stamp.second = static_cast<int>(seconds % 60);
    stamp.microsecond = static_cast<int>(rest % MICROS_PER_SECOND);
    stamp.utc_offset_seconds = offset_seconds;
    return stamp;
}

// The product in thirty_percent needs more than 64 bits: a span of about two milliseconds times
// the 16-digit numerator already exceeds the int64 range.
__extension__ typedef __int128 Int128;

// 0.3 times a span, rounded to the microsecond half to even: the exact binary
// value of 0.3 is 5404319552844595 / 2^54, as a time span times 0.3 has
// always been computed here.
std::int64_t thirty_percent(std::int64_t micros) {
    const Int128 product = static_cast<Int128>(micros) * 5404319552844595LL;
    const Int128 denominator = static_cast<Int128>(1) << 54;
    Int128 quotient = product / denominator;
    const Int128 remainder = product % denominator;
    // Rounds to nearest, ties to even. Ten hours, 36,000,000,000 microseconds, gives a quotient of
    // 10,799,999,999 with a remainder above half, so the result is exactly three hours.
    if (remainder * 2 > denominator || (remainder * 2 == denominator && quotient % 2 != 0)) quotient += 1;
    return static_cast<std::int64_t>(quotient);
}

// Builds the short decisions. Next departure, due time and interval keep their defaults: absent,
// empty and zero.
RefreshDecision early_form(bool due, std::string_view reason, std::int64_t result_count) {
    RefreshDecision decision;
    decision.due = due;
    decision.reason = std::string(reason);
    decision.result_count = result_count;
    return decision;
}

}  // namespace

nlohmann::ordered_json to_json(const RefreshDecision& decision) {
    nlohmann::ordered_json json;
    json["due"] = decision.due;
    json["reason"] = decision.reason;
    if (decision.next_departure) json["next_departure"] = *decision.next_departure;
    json["next_due_at"] = decision.next_due_at;
    json["refresh_interval_seconds"] = decision.refresh_interval_seconds;
    json["result_count"] = decision.result_count;
    return json;
}

RefreshDecision full_scan_refresh_decision(std::string_view travel_date, std::string_view origin,
                                           std::string_view destination,
                                           const std::optional<frame::DateTime>& current_moment,
                                           const std::filesystem::path& db) {
    const std::optional<frame::Date> day = frame::parse_iso_date(travel_date);
    if (!day) throw ValidationError("Das Reisedatum ist kein gültiges Datum (JJJJ-MM-TT).");
    const std::string day_text = frame::format_iso_date(*day);

    // A given moment without an offset is read as local time and turned back into local time. That
    // gives it the local zone's offset at that moment, and every later moment here uses this
    // offset.
    frame::DateTime now = current_moment ? *current_moment : frame::local_datetime(frame::Clock::now());
    if (!now.utc_offset_seconds) now = frame::local_datetime(frame::to_time_point(now));
    const int offset = *now.utc_offset_seconds;
    const std::int64_t now_micros = epoch_micros(now);

    const std::optional<CoverageInfo> coverage = coverage_info(day_text, origin, destination, db);
    // A missing coverage row and a stored day-route without any sailing both count as no data, and
    // a fetch is due.
    if (!coverage) return early_form(true, REASON_NO_DATA, 0);
    const std::vector<StoredSailing> sailings = get_sailings(day_text, origin, destination, db);
    if (sailings.empty()) return early_form(true, REASON_NO_DATA, 0);
    const auto count = static_cast<std::int64_t>(sailings.size());

    std::optional<frame::DateTime> next_departure;
    std::int64_t next_micros = 0;
    for (const StoredSailing& sailing : sailings) {
        const std::optional<ClockTime> clock = clock_parts(sailing.fields.departure_time);
        if (!clock) continue;
        // Each departure time is placed on the travel day in the current moment's offset. Times
        // that clock_parts cannot read are skipped.
        const frame::DateTime departure{*day, clock->hour, clock->minute, 0, 0, offset};
        const std::int64_t micros = epoch_micros(departure);
        // Only departures strictly after now count, and the earliest of them wins, whatever the
        // order of the stored sailings.
        if (micros > now_micros && (!next_departure || micros < next_micros)) {
            next_departure = departure;
            next_micros = micros;
        }
    }
    // With no departure left the decision is not due, but it still reports how many sailings are
    // stored.
    if (!next_departure) return early_form(false, REASON_ALL_DEPARTED, count);

    std::optional<frame::DateTime> fetched = frame::parse_iso_datetime(coverage->fetched_at);
    if (!fetched) return early_form(true, REASON_FETCH_UNKNOWN, count);
    // A fetch stamp without an offset is read in the current moment's offset.
    if (!fetched->utc_offset_seconds) fetched->utc_offset_seconds = offset;
    const std::int64_t fetched_micros = epoch_micros(*fetched);

    // Remaining time is measured from the earlier of fetch and now. Example: fetched 08:00, now
    // 12:00, next departure 18:00. That gives 10 hours remaining, a 3-hour interval and a 4-hour
    // age, so the decision is due and next_due_at reads 11:00.
    const std::int64_t remaining = std::max<std::int64_t>(0, next_micros - std::min(fetched_micros, now_micros));
    const std::int64_t interval = thirty_percent(remaining);
    // A fetch stamp later than now gives age 0, which is due only when the interval is also 0.
    const std::int64_t age = std::max<std::int64_t>(0, now_micros - fetched_micros);

    RefreshDecision decision;
    decision.due = age >= interval;
    decision.reason = std::string(decision.due ? REASON_DUE : REASON_NOT_DUE);
    decision.next_departure = frame::format_iso_datetime(*next_departure);
    // Written in the fetch stamp's own offset, which the lines above always set.
    decision.next_due_at = frame::format_iso_datetime(at_offset(fetched_micros + interval, *fetched->utc_offset_seconds));
    // Whole seconds, truncated toward zero.
    decision.refresh_interval_seconds = interval / MICROS_PER_SECOND;
    decision.result_count = count;
    return decision;
}

}  // namespace quellmar::core
