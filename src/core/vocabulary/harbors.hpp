// The six harbors of the service by UN/LOCODE, and the mapping of the many
// written forms of their names (some damaged by a wrong decoding on the
// operator's side) back to one display name and code.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quellmar::core {

struct Harbor {
    std::string_view code;
    std::string_view name;
};

inline constexpr std::array<Harbor, 6> HARBORS{{
    {"DEDAG", "Dagebüll"},
    {"DEWYK", "Wyk / Föhr"},
    {"DEIAM", "Wittdün / Amrum"},
    {"DESLQ", "Schlüttsiel"},
    {"DEHGE", "Hooge"},
    {"DE72C", "Langeneß"},
}};

struct PortAlias {
    std::string_view received;
    std::string_view name;
};

// "\xEF\xBF\xBD" is U+FFFD, standing where an umlaut was lost in transit.
inline constexpr std::array<PortAlias, 13> PORT_ALIASES{{
    {"Amrum", "Wittdün / Amrum"},
    {"Wittdün", "Wittdün / Amrum"},
    {"Wittdün(Amrum)", "Wittdün / Amrum"},
    {"Wittdün (Amrum)", "Wittdün / Amrum"},
    {"Wittd" "\xEF\xBF\xBD" "n", "Wittdün / Amrum"},
    {"Wittd" "\xEF\xBF\xBD" "n / Amrum", "Wittdün / Amrum"},
    {"Föhr", "Wyk / Föhr"},
    {"Wyk", "Wyk / Föhr"},
    {"Wyk(Föhr)", "Wyk / Föhr"},
    {"Wyk (Föhr)", "Wyk / Föhr"},
    {"Wyk / F" "\xEF\xBF\xBD" "hr", "Wyk / Föhr"},
    {"Dageb" "\xEF\xBF\xBD" "ll", "Dagebüll"},
    {"Schl" "\xEF\xBF\xBD" "ttsiel", "Schlüttsiel"},
}};

struct HarborNameCode {
    std::string_view name;
    std::string_view code;
};

// Short names, looked up before the display names of HARBORS.
inline constexpr std::array<HarborNameCode, 8> HARBOR_CODE_NAMES{{
    {"Wittdün", "DEIAM"},
    {"Amrum", "DEIAM"},
    {"Wyk", "DEWYK"},
    {"Föhr", "DEWYK"},
    {"Dagebüll", "DEDAG"},
    {"Schlüttsiel", "DESLQ"},
    {"Hooge", "DEHGE"},
    {"Langeneß", "DE72C"},
}};

// The display name of a code of HARBORS, none for any other text.
std::optional<std::string_view> harbor_name(std::string_view code);

// Trimmed, inner white space runs collapsed to one blank, then the alias
// table applied (exact comparison).
std::string normalize_port(std::string_view value);

// The code of a harbor name in any known written form, or empty.
std::string harbor_code_from_name(std::string_view value);

}  // namespace quellmar::core
