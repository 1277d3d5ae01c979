// UTF-8 text handling shared by every layer: texts are UTF-8 byte strings,
// "characters" are Unicode code points and "white space" is Unicode white space.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quellmar::frame {

inline constexpr char32_t REPLACEMENT_CHARACTER = U'\uFFFD';

// Decodes the text; every invalid sequence (also encoded surrogates and
// overlong forms) becomes one U+FFFD.
std::u32string decode_utf8_lossy(std::string_view text);
bool is_valid_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t code_point);
std::string encode_utf8(std::u32string_view text);
// The text with every invalid sequence replaced by U+FFFD.
std::string sanitize_utf8(std::string_view text);

// White space as Python's str.isspace() sees it (U+00A0 included).
bool is_unicode_space(char32_t code_point);
std::string trim_unicode(std::string_view text);

std::size_t code_point_count(std::string_view text);
// The first n characters (code points) of the text.
std::string first_code_points(std::string_view text, std::size_t n);

}  // namespace quellmar::frame
