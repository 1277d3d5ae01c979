// Per-character upper-casing through utf8proc; texts that are not valid
// UTF-8 are read with U+FFFD in place of the broken bytes.
#include "core/vocabulary/code_text.hpp"

#include <utf8proc.h>

#include "frame/utf8.hpp"

namespace quellmar::core {

std::string upper_for_codes(std::string_view text) {
    std::u32string characters = frame::decode_utf8_lossy(text);
    for (char32_t& c : characters) {
        c = static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
    }
    return frame::encode_utf8(characters);
}

}  // namespace quellmar::core
