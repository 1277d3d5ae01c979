// Route directions and their reading from free text. Reading is lenient
// about case, arrows and blanks because users type routes by hand.
#include "core/vocabulary/routes.hpp"

#include "core/vocabulary/code_text.hpp"
#include "core/vocabulary/harbors.hpp"
#include "frame/errors.hpp"
#include "frame/utf8.hpp"

namespace quellmar::core {

const std::vector<Direction>& all_directions() {
    // Built once on first call; a function-local static is initialised thread-safely, and later
    // calls return the same vector of twelve directions.
    static const std::vector<Direction> directions = [] {
        std::vector<Direction> result;
        for (const auto& [first, second] : ROUTE_PAIRS) {
            result.push_back({std::string(first), std::string(second)});
            result.push_back({std::string(second), std::string(first)});
        }
        return result;
    }();
    return directions;
}

bool is_known_direction(std::string_view origin, std::string_view destination) {
    for (const Direction& direction : all_directions()) {
        if (direction.origin == origin && direction.destination == destination) return true;
    }
    return false;
}

std::string route_label(std::string_view origin, std::string_view destination) {
    // harbor_name gives none for an unknown code, so the code text itself stands in the label.
    std::string label(harbor_name(origin).value_or(origin));
    label += " → ";
    label += harbor_name(destination).value_or(destination);
    return label;
}

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The next search starts after the inserted text, so the replacement is never scanned again
    // even if it contains `from`.
    for (std::size_t pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

std::string unknown_route_message() {
    std::string message = "Unbekannte Verbindung. Erlaubt: ";
    bool first = true;
    for (const Direction& direction : all_directions()) {
        if (!first) message += ", ";
        first = false;
        message += direction.origin + "-" + direction.destination;
    }
    return message;
}

}  // namespace

Direction parse_route(std::string_view value) {
    // Upper-casing comes first, so "dedag->dewyk" is compared as "DEDAG->DEWYK".
    std::string text = upper_for_codes(frame::trim_unicode(value));
    // "->" is reduced to "-" before splitting, so "DEDAG->DEWYK" splits into exactly two pieces
    // rather than leaving a ">" on the second code.
    replace_all(text, "->", "-");
    replace_all(text, ":", "-");

    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('-', start);
        // When `end` is npos, substr takes the rest of the text. Each piece is trimmed, so "DEDAG
        // - DEWYK" gives "DEDAG" and "DEWYK".
        std::string piece = frame::trim_unicode(std::string_view(text).substr(start, end - start));
        // Empty pieces are dropped, so doubled or edge separators such as "DEDAG--DEWYK" or
        // "-DEDAG-DEWYK" still give two pieces.
        if (!piece.empty()) pieces.push_back(std::move(piece));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Three or more codes, a single code, or a pair not in all_directions all end in the error
    // below.
    if (pieces.size() == 2 && is_known_direction(pieces[0], pieces[1])) {
        return Direction{pieces[0], pieces[1]};
    }
    // The message lists all twelve directions in the order of all_directions.
    throw ValidationError(unknown_route_message());
}

}  // namespace quellmar::core
