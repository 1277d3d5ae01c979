// Text and truth values of JSON values, written the way Python's str() and
// truth test see them: the browser pages and old settings files were made
// for a Python back end and keep working unchanged.
#include "frame/json_text.hpp"

#include "frame/numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace quellmar::frame {
namespace {

using nlohmann::ordered_json;

// Python's repr of a float: the shortest digits that read back to the same
// value, in positional form for decimal exponents -4..15, otherwise "1e+16".
std::string python_float_text(double value) {
    // NaN and the infinities are answered first because the text handling below expects a
    // mantissa, an 'e' and an exponent.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    // Without a precision, to_chars writes the shortest digits that read back to the same double,
    // and in scientific form, e.g. 45.0 becomes "4.5e+01".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));

    std::string text;
    // The sign is set aside so the digit and point arithmetic works on the magnitude alone; -0.0
    // gives "-0e+00" and ends as "-0.0".
    if (scientific.front() == '-') {
        text.push_back('-');
        scientific.remove_prefix(1);
    }
    const std::size_t e = scientific.find('e');
    std::string digits;
    // The mantissa without its point, e.g. "4.5" gives "45".
    for (const char c : scientific.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    std::string_view exponent_text = scientific.substr(e + 1);
    // to_chars always writes a sign after 'e', so the first character is '+' or '-' and is dropped
    // before from_chars reads the number.
    const bool negative_exponent = exponent_text.front() == '-';
    exponent_text.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    if (negative_exponent) exponent = -exponent;

    // For "4.5e+01" the exponent is 1, so point is 2.
    const int point = exponent + 1;  // digits before the decimal point
    const int count = static_cast<int>(digits.size());
    // Points -3..16 are decimal exponents -4..15; 1e16 has point 17 and takes the exponent form
    // below.
    if (point > -4 && point <= 16) {
        if (point <= 0) {
            // 0.0001 is "1e-04": point -3, giving "0." + "000" + "1".
            text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
        } else if (point >= count) {
            // 45.0: digits "45", point 2, no zeros to pad, so "45.0"; 1e15 gets fifteen zeros
            // before ".0".
            text += digits + std::string(static_cast<std::size_t>(point - count), '0') + ".0";
        } else {
            // 1.5: digits "15", point 1, giving "1.5".
            text += digits.substr(0, static_cast<std::size_t>(point)) + "." +
                    digits.substr(static_cast<std::size_t>(point));
        }
        return text;
    }
    text.push_back(digits.front());
    if (count > 1) text += "." + digits.substr(1);
    // 1.5e-05: digits "15", point -4, shown -5, giving "1.5e-05"; the magnitude is padded to two
    // digits, so 1e16 gives "1e+16".
    const int shown = point - 1;
    text += shown < 0 ? "e-" : "e+";
    const std::string magnitude = std::to_string(shown < 0 ? -shown : shown);
    if (magnitude.size() < 2) text.push_back('0');
    text += magnitude;
    return text;
}

}  // namespace

std::string python_text(const ordered_json& value) {
    switch (value.type()) {
        case ordered_json::value_t::null:
            return "None";
        case ordered_json::value_t::boolean:
            return value.get<bool>() ? "True" : "False";
        case ordered_json::value_t::string:
            // Strings come back without quotes, as str() gives them.
            return value.get_ref<const std::string&>();
        case ordered_json::value_t::number_integer:
            return std::to_string(value.get<std::int64_t>());
        case ordered_json::value_t::number_unsigned:
            return std::to_string(value.get<std::uint64_t>());
        case ordered_json::value_t::number_float:
            return python_float_text(value.get<double>());
        default:
            // Arrays, objects and every other kind are dumped compactly; ensure_ascii false keeps
            // non-ASCII text as it is, and the replace handler substitutes invalid UTF-8 instead
            // of throwing.
            return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    }
}

bool is_truthy(const ordered_json& value) {
    switch (value.type()) {
        case ordered_json::value_t::null:
        case ordered_json::value_t::discarded:
            return false;
        case ordered_json::value_t::boolean:
            return value.get<bool>();
        case ordered_json::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case ordered_json::value_t::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case ordered_json::value_t::number_float:
            return value.get<double>() != 0.0;  // NaN is true, as in Python
        case ordered_json::value_t::string:
            return !value.get_ref<const std::string&>().empty();
        default:
            return !value.empty();  // arrays, objects and binary values
    }
}

std::optional<std::int64_t> whole_number_value(const ordered_json& value) {
    switch (value.type()) {
        case ordered_json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        case ordered_json::value_t::number_integer:
            return value.get<std::int64_t>();
        case ordered_json::value_t::number_unsigned: {
            const auto number = value.get<std::uint64_t>();
            // Unsigned values of 2^63 and above do not fit and give nullopt.
            if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
            return static_cast<std::int64_t>(number);
        }
        case ordered_json::value_t::number_float: {
            // trunc cuts toward zero, so -2.7 gives -2. NaN fails both comparisons and infinities
            // fail one, so all of them give nullopt.
            const double cut = std::trunc(value.get<double>());
            // 2^63 is exact as a double; the range is [-2^63, 2^63).
            if (!(cut >= -9223372036854775808.0 && cut < 9223372036854775808.0)) return std::nullopt;
            return static_cast<std::int64_t>(cut);
        }
        case ordered_json::value_t::string:
            return parse_whole_number(value.get_ref<const std::string&>());
        default:
            return std::nullopt;
    }
}

}  // namespace quellmar::frame
