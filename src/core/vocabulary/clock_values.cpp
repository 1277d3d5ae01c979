// Clock, date and time-stamp texts of the interface. Every digit is an
// ASCII digit; white space is Unicode white space.
#include "core/vocabulary/clock_values.hpp"

#include <array>

#include <fmt/format.h>

#include "frame/errors.hpp"
#include "frame/utf8.hpp"

namespace quellmar::core {

namespace {

// Returns the value 0 to 9 for an ASCII digit and -1 for any other character, so callers can test
// for a digit with `>= 0`.
int digit_value(char32_t c) { return c >= U'0' && c <= U'9' ? static_cast<int>(c - U'0') : -1; }

// Reads `count` digits at pos into out.
bool read_digits(std::u32string_view text, std::size_t& pos, std::size_t count, int& out) {
    // `out` is reset first, so a failed read still leaves a partial number in it; callers only use
    // `out` when the result is true.
    out = 0;
    // `pos` advances with every digit read, so on success it stands just past the last digit and
    // the caller can go on from there.
    for (std::size_t i = 0; i < count; ++i, ++pos) {
        if (pos >= text.size()) return false;
        const int value = digit_value(text[pos]);
        if (value < 0) return false;
        out = out * 10 + value;
    }
    return true;
}

}  // namespace

std::optional<ClockTime> clock_parts(std::string_view value) {
    // Works on decoded code points, not bytes, so the Unicode white-space test and the character
    // positions count characters.
    const std::u32string text = frame::decode_utf8_lossy(value);
    std::size_t pos = 0;
    while (pos < text.size() && frame::is_unicode_space(text[pos])) ++pos;
    int hour = 0;
    // The first hour digit is required and the second is optional, which allows "7:05" as well as
    // "07:05"; a three-digit hour such as "007:05" fails at the colon check below.
    if (!read_digits(text, pos, 1, hour)) return std::nullopt;
    if (pos < text.size() && digit_value(text[pos]) >= 0) hour = hour * 10 + digit_value(text[pos++]);
    // The colon must come directly after the hour digits, with no blank in between.
    if (pos >= text.size() || text[pos++] != U':') return std::nullopt;
    int minute = 0;
    // Exactly two minute digits are required, which rejects "7:5".
    if (!read_digits(text, pos, 2, minute)) return std::nullopt;
    while (pos < text.size() && frame::is_unicode_space(text[pos])) ++pos;
    // Anything left after the trailing white space (for example " Uhr") rejects the text, and the
    // range checks come last. For example, " 7:05 " gives {7, 5} and "24:00" gives none.
    if (pos != text.size() || hour > 23 || minute > 59) return std::nullopt;
    return ClockTime{hour, minute};
}

std::optional<int> clock_minutes(std::string_view value) {
    const auto parts = clock_parts(value);
    if (!parts) return std::nullopt;
    // Minutes since midnight, for example "7:05" gives 7 * 60 + 5 = 425.
    return parts->hour * 60 + parts->minute;
}

std::string display_clock(std::string_view value) {
    const auto parts = clock_parts(value);
    if (!parts) return std::string(value);
    // Rewrites a valid time without the hour's leading zero and with two minute digits, so "07:05"
    // and " 7:05 " both become "7:05".
    return fmt::format("{}:{:02d}", parts->hour, parts->minute);
}

std::string display_weekday_date(const frame::Date& date) {
    static constexpr std::array<std::string_view, 7> WEEKDAYS{"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    // The array starts with "Mo", so frame::weekday must return 0 for Monday through 6 for Sunday.
    // Day and month get two digits and the year four, as in "So 01.06.2025".
    return fmt::format("{} {:02d}.{:02d}.{:04d}", WEEKDAYS[static_cast<std::size_t>(frame::weekday(date))],
                       date.day, date.month, date.year);
}

namespace {

// The date of the first ten characters; a whole basic-format stamp such as
// 20250601T10:00 also gives its date, since its first ten characters do not.
std::optional<frame::Date> leading_iso_date(std::string_view text) {
    // frame::first_code_points cuts by characters rather than bytes, so "2025-06-01 ..." and
    // "2025-06-01T10:00" both read as 2025-06-01 here.
    if (const auto date = frame::parse_iso_date(frame::first_code_points(text, 10))) return date;
    // Only reached when the first ten characters are no ISO date, such as in the basic form
    // "20250601T10:00".
    if (const auto stamp = frame::parse_iso_datetime(text)) return stamp->date;
    return std::nullopt;
}

}  // namespace

std::string display_weekday_date(std::string_view value) {
    const auto date = leading_iso_date(value);
    // A text with no readable date is shown unchanged rather than rejected.
    if (!date) return std::string(value);
    return display_weekday_date(*date);
}

std::string display_query_timestamp(const frame::DateTime& stamp) {
    // The stamp is first converted to the local zone, so a UTC stamp is shown in local clock time.
    const frame::DateTime local = frame::to_local_time(stamp);
    // The year unpadded, as strftime's %Y writes it.
    return fmt::format("{:02d}.{:02d}.{} um {:02d}:{:02d} Uhr", local.date.day, local.date.month,
                       local.date.year, local.hour, local.minute);
}

std::string display_query_timestamp(std::string_view value) {
    // An empty value gives an empty result here and is never passed to the parser.
    if (value.empty()) return {};
    std::string text;
    // Every 'Z' in the text becomes "+00:00", so "2025-06-01T12:03:00Z" is parsed as
    // "2025-06-01T12:03:00+00:00".
    for (const char c : value) {
        if (c == 'Z') {
            text += "+00:00";
        } else {
            text.push_back(c);
        }
    }
    const auto stamp = frame::parse_iso_datetime(text);
    // The unchanged original value is returned, not the text with 'Z' replaced.
    if (!stamp) return std::string(value);
    return display_query_timestamp(*stamp);
}

// Returns a date unchanged, so callers can pass either a date or a display text to
// parse_display_date.
frame::Date parse_display_date(const frame::Date& date) { return date; }

frame::Date parse_display_date(std::string_view value) {
    const std::string text = frame::trim_unicode(value);
    // An ISO date at the start of the text wins before the German form is tried.
    if (const auto iso = leading_iso_date(text)) return *iso;

    // DD.MM.YYYY at the very end, as display_weekday_date writes it.
    const std::u32string characters = frame::decode_utf8_lossy(text);
    // A text shorter than ten characters cannot hold DD.MM.YYYY and goes straight to the error.
    if (characters.size() >= 10) {
        // The last ten characters are read, so with "So 01.06.2025", pos = 13 - 10 = 3, which is
        // where "01" starts.
        std::size_t pos = characters.size() - 10;
        int day = 0;
        int month = 0;
        int year = 0;
        // Each `&&` stops at the first failure, and the indices cannot run past the end because
        // exactly ten characters remain from pos.
        const bool found = read_digits(characters, pos, 2, day) && characters[pos++] == U'.' &&
                           read_digits(characters, pos, 2, month) && characters[pos++] == U'.' &&
                           read_digits(characters, pos, 4, year);
        // Ten well-formed characters such as "31.02.2025" still fail here when they name no real
        // date.
        if (found && frame::is_valid_date(year, month, day)) return frame::Date{year, month, day};
    }
    // The message holds the trimmed text, not the raw input.
    throw ValidationError("Ungültiges Datum: " + text);
}

}  // namespace quellmar::core
