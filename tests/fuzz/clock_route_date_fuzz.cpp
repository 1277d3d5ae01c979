// Clock times, route texts, dates and time stamps arrive in request fields,
// stored rows and the operator's answers. The first input byte picks the
// reader, the rest is the text; each reading that succeeds must read back
// the same from the form the program writes.
#include <cstdint>
#include <string>

#include "core/bookings/iso_date.hpp"
#include "core/bookings/online_time.hpp"
#include "core/vocabulary/clock_values.hpp"
#include "core/vocabulary/harbors.hpp"
#include "core/vocabulary/routes.hpp"
#include "core/vocabulary/status_labels.hpp"
#include "frame/errors.hpp"
#include "frame/iso_time.hpp"
#include "frame/numbers.hpp"
#include "fuzz_support.hpp"

using namespace quellmar;

namespace {

// clock_parts and clock_minutes must agree on whether the text is a clock time. A text that is not
// one must be displayed unchanged, and a displayed time must parse to the same parts and display
// the same again.
void fuzz_clock(std::string_view text) {
    const auto parts = core::clock_parts(text);
    const auto minutes = core::clock_minutes(text);
    const std::string shown = core::display_clock(text);
    QUELLMAR_FUZZ_CHECK(parts.has_value() == minutes.has_value());
    if (!parts) {
        QUELLMAR_FUZZ_CHECK(shown == text);
        return;
    }
    QUELLMAR_FUZZ_CHECK(parts->hour >= 0 && parts->hour <= 23 && parts->minute >= 0 && parts->minute <= 59);
    // For example, 07:05 gives 7 * 60 + 5 = 425 minutes.
    QUELLMAR_FUZZ_CHECK(*minutes == parts->hour * 60 + parts->minute);
    QUELLMAR_FUZZ_CHECK(core::clock_parts(shown) == parts);
    QUELLMAR_FUZZ_CHECK(core::display_clock(shown) == shown);
}

void fuzz_route(std::string_view text) {
    core::Direction direction;
    // Only ValidationError marks a rejected text. Any other exception escapes, and libFuzzer
    // reports the input.
    try {
        direction = core::parse_route(text);
    } catch (const ValidationError&) {
        return;
    }
    QUELLMAR_FUZZ_CHECK(core::is_known_direction(direction.origin, direction.destination));
    // Rebuilt as origin-destination, the route must parse back to the same direction.
    QUELLMAR_FUZZ_CHECK(core::parse_route(direction.origin + "-" + direction.destination) == direction);
}

void fuzz_iso_date(std::string_view text) {
    const auto date = frame::parse_iso_date(text);
    if (!date) return;
    QUELLMAR_FUZZ_CHECK(frame::is_valid_date(date->year, date->month, date->day));
    QUELLMAR_FUZZ_CHECK(frame::parse_iso_date(frame::format_iso_date(*date)) == date);
    // Also checks the round trip through the day count since the epoch.
    QUELLMAR_FUZZ_CHECK(frame::date_from_days(frame::days_since_epoch(*date)) == *date);
}

void fuzz_iso_datetime(std::string_view text) {
    // An accepted stamp must have a valid date and survive a format-and-parse round trip. The raw
    // text also goes through display_query_timestamp, only to catch crashes.
    const auto stamp = frame::parse_iso_datetime(text);
    if (!stamp) return;
    QUELLMAR_FUZZ_CHECK(frame::is_valid_date(stamp->date.year, stamp->date.month, stamp->date.day));
    QUELLMAR_FUZZ_CHECK(frame::parse_iso_datetime(frame::format_iso_datetime(*stamp)) == stamp);
    (void)core::display_query_timestamp(text);
}

void fuzz_display_date(std::string_view text) {
    frame::Date date;
    try {
        date = core::parse_display_date(text);
    } catch (const Error&) {
        return;
    }
    QUELLMAR_FUZZ_CHECK(frame::is_valid_date(date.year, date.month, date.day));
    // The interface writes "So 01.06.2025" and reads it back.
    QUELLMAR_FUZZ_CHECK(core::parse_display_date(core::display_weekday_date(date)) == date);
    (void)core::display_weekday_date(text);
}

void fuzz_travel_day(std::string_view text) {
    // An empty result means the text is not a travel day. Otherwise the result must be a valid ISO
    // date that iso_date leaves unchanged.
    const std::string iso = core::iso_date(text);
    if (iso.empty()) return;
    QUELLMAR_FUZZ_CHECK(frame::parse_iso_date(iso).has_value());
    QUELLMAR_FUZZ_CHECK(core::iso_date(iso) == iso);
}

// online_time must be idempotent on any text: a second pass changes nothing.
void fuzz_online_time(std::string_view text) {
    const std::string time = core::online_time(text);
    // The lowered minute is already on the five-minute grid plus zero.
    QUELLMAR_FUZZ_CHECK(core::online_time(time) == time);
}

void fuzz_harbor(std::string_view text) {
    // normalize_port must be idempotent, and any harbor code found must name a known harbor. The
    // status helpers run only to catch crashes.
    const std::string name = core::normalize_port(text);
    QUELLMAR_FUZZ_CHECK(core::normalize_port(name) == name);
    const std::string code = core::harbor_code_from_name(text);
    QUELLMAR_FUZZ_CHECK(code.empty() || core::harbor_name(code).has_value());
    (void)core::display_status(text);
    (void)core::compact_booking_status(text, text);
}

void fuzz_whole_number(std::string_view text) {
    const auto number = frame::parse_whole_number(text);
    // The decimal form of any accepted number must read back to the same value.
    if (number) QUELLMAR_FUZZ_CHECK(frame::parse_whole_number(std::to_string(*number)) == number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no selector byte and is skipped.
    if (size == 0) return 0;
    const std::string_view text = fuzz::as_text(data + 1, size - 1);
    // The first byte modulo 9 picks the reader: 0 to 7 each name one, and 8 falls to default. For
    // example, byte 20 gives 2, the ISO date reader.
    switch (data[0] % 9) {
        case 0: fuzz_clock(text); break;
        case 1: fuzz_route(text); break;
        case 2: fuzz_iso_date(text); break;
        case 3: fuzz_iso_datetime(text); break;
        case 4: fuzz_display_date(text); break;
        case 5: fuzz_travel_day(text); break;
        case 6: fuzz_online_time(text); break;
        case 7: fuzz_harbor(text); break;
        default: fuzz_whole_number(text); break;
    }
    return 0;
}
