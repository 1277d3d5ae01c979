// The booking list's date forms, matched the way the portal's old importer
// matched them: a one-digit day may also be written with a leading blank.
#include "core/bookings/iso_date.hpp"

#include "frame/iso_time.hpp"
#include "frame/utf8.hpp"

#include <optional>
#include <regex>
#include <vector>

namespace quellmar::core {

namespace {

// Records which capture group holds each part, since the ISO form puts the year first and the day
// last.
struct DateForm {
    std::regex pattern;
    int day_group;
    int month_group;
    int year_group;
    bool two_digit_year;
};

const std::vector<DateForm>& date_forms() {
    // A day may be " 5" with a leading blank. regex_match needs the whole text to match, so the
    // order of the alternatives cannot make a longer day be cut short.
    static const std::string day = "(3[01]|[12][0-9]|0[1-9]|[1-9]| [1-9])";
    static const std::string month = "(1[0-2]|0[1-9]|[1-9])";
    static const std::vector<DateForm> forms{
        {std::regex(day + "\\." + month + "\\.([0-9]{4})"), 1, 2, 3, false},
        {std::regex("([0-9]{4})-" + month + "-" + day), 3, 2, 1, false},
        {std::regex(day + "\\." + month + "\\.([0-9]{2})"), 1, 2, 3, true},
    };
    return forms;
}

// The blank is skipped, so " 5" reads as 5. The patterns admit only digits and the blank.
int number_of(const std::ssub_match& match) {
    int value = 0;
    for (const char c : match.str()) {
        if (c != ' ') value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::string iso_date(std::string_view value) {
    // Trimming comes first because regex_match fails on any surrounding whitespace.
    const std::string text = frame::trim_unicode(value);
    for (const DateForm& form : date_forms()) {
        std::smatch match;
        if (!std::regex_match(text, match, form.pattern)) continue;
        int year = number_of(match[form.year_group]);
        // For example, "1.2.69" reads as 1969 and "1.2.68" as 2068.
        if (form.two_digit_year) year += year >= 69 ? 1900 : 2000;
        const int month = number_of(match[form.month_group]);
        const int day = number_of(match[form.day_group]);
        // The patterns accept days like "31.2.2024"; is_valid_date rejects them, and the loop goes
        // on to the next form before finally returning "".
        if (frame::is_valid_date(year, month, day)) return frame::format_iso_date(frame::Date{year, month, day});
    }
    return {};
}

}  // namespace quellmar::core
