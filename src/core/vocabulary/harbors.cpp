// Harbor name lookups. Names arrive from the booking list in several forms;
// normalising first keeps the code lookup a plain table search.
#include "core/vocabulary/harbors.hpp"

#include "frame/utf8.hpp"

namespace quellmar::core {

// A linear search with exact, case-sensitive comparison against the six HARBORS codes.
std::optional<std::string_view> harbor_name(std::string_view code) {
    for (const Harbor& harbor : HARBORS) {
        if (harbor.code == code) return harbor.name;
    }
    return std::nullopt;
}

std::string normalize_port(std::string_view value) {
    // Blanks are collected lazily: a space run only sets pending_blank, and one blank is written
    // before the next non-space character.
    std::u32string collapsed;
    bool pending_blank = false;
    for (const char32_t c : frame::decode_utf8_lossy(value)) {
        if (frame::is_unicode_space(c)) {
            // Stays false while nothing has been collected yet, so leading white space is dropped;
            // trailing white space sets it but no character follows to write it.
            pending_blank = !collapsed.empty();
            continue;
        }
        if (pending_blank) collapsed.push_back(U' ');
        pending_blank = false;
        collapsed.push_back(c);
    }
    std::string name = frame::encode_utf8(collapsed);
    for (const PortAlias& alias : PORT_ALIASES) {
        // Runs after collapsing, so "  Wyk   (Föhr) " first becomes "Wyk (Föhr)" and then matches
        // "Wyk / Föhr".
        if (alias.received == name) return std::string(alias.name);
    }
    return name;
}

std::string harbor_code_from_name(std::string_view value) {
    // Aliases often turn short names into display names, for example "Amrum" becomes "Wittdün /
    // Amrum", which is then found in HARBORS below and gives DEIAM.
    const std::string name = normalize_port(value);
    for (const HarborNameCode& entry : HARBOR_CODE_NAMES) {
        if (entry.name == name) return std::string(entry.code);
    }
    for (const Harbor& harbor : HARBORS) {
        if (harbor.name == name) return std::string(harbor.code);
    }
    // An empty string means no known harbor.
    return {};
}

}  // namespace quellmar::core
