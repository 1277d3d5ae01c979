// Whole-number parsing with an explicit range check: a port or an id that
// does not fit is refused rather than wrapped into some other valid value.
#include "frame/numbers.hpp"

#include "frame/utf8.hpp"

#include <charconv>
#include <string>

namespace quellmar::frame {

std::optional<std::int64_t> parse_whole_number(std::string_view text) {
    const std::string trimmed = trim_unicode(text);
    std::string_view digits = trimmed;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // Parsed with its sign so that the smallest value, whose magnitude has no
    // positive counterpart, is still accepted.
    const std::string signed_digits = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const auto [end, error] =
        std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), value);
    if (error != std::errc() || end != signed_digits.data() + signed_digits.size()) return std::nullopt;
    return value;
}

}  // namespace quellmar::frame
