/*
 * Converts between UTF-8 byte strings and code-point strings, all through one strict decoder.
 * read_one validates a single sequence; decode_utf8_lossy and is_valid_utf8 walk the text with it,
 * and append_utf8 and encode_utf8 go the other way. The trimming, counting and truncating helpers
 * decode first, work on code points and re-encode, which also turns invalid bytes into U+FFFD.
 * sanitize_utf8 and trim_unicode return the input bytes unchanged when it was valid and nothing
 * had to change.
 */
#include "frame/utf8.hpp"

namespace quellmar::frame {
namespace {

// Reads one code point at pos; returns the number of bytes it takes, or 0
// when the sequence there is invalid (then one byte is skipped).
std::size_t read_one(std::string_view text, std::size_t pos, char32_t& out) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        out = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // Leads C0 and C1 are left out because they could only start overlong two-byte forms; F5 and
    // above would go past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2; value = lead & 0x1F; minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3; value = lead & 0x0F; minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4; value = lead & 0x07; minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid as a whole.
    if (pos + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) return 0;
        // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, that is U+00E9.
        value = (value << 6) | (next & 0x3F);
    }
    // The minimum rejects overlong forms such as E0 80 80 (value 0, below 0x800); the surrogate
    // range ED A0..ED BF is refused here as well.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    out = value;
    return length;
}

}  // namespace

std::u32string decode_utf8_lossy(std::string_view text) {
    std::u32string result;
    result.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp = 0;
        const std::size_t used = read_one(text, pos, cp);
        // An invalid spot yields one U+FFFD and moves on by one byte. So a cut-off E2 82 gives two
        // replacement characters: E2 fails for lack of bytes, and 82 fails as a lead.
        result.push_back(used ? cp : REPLACEMENT_CHARACTER);
        pos += used ? used : 1;
    }
    return result;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp = 0;
        const std::size_t used = read_one(text, pos, cp);
        if (!used) return false;
        pos += used;
    }
    return true;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string encode_utf8(std::u32string_view text) {
    std::string result;
    // One byte per code point is only a lower bound; longer characters grow the string.
    result.reserve(text.size());
    for (char32_t cp : text) append_utf8(result, cp);
    return result;
}

std::string sanitize_utf8(std::string_view text) {
    // Valid input is copied as is, without the decode and re-encode round trip.
    if (is_valid_utf8(text)) return std::string(text);
    return encode_utf8(decode_utf8_lossy(text));
}

bool is_unicode_space(char32_t cp) {
    switch (cp) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
        case 0x1C: case 0x1D: case 0x1E: case 0x1F: case 0x20:
        case 0x85: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            // U+2000 through U+200A, the typographic spaces, form the one range.
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::string trim_unicode(std::string_view text) {
    const std::u32string decoded = decode_utf8_lossy(text);
    std::size_t begin = 0;
    std::size_t end = decoded.size();
    while (begin < end && is_unicode_space(decoded[begin])) ++begin;
    while (end > begin && is_unicode_space(decoded[end - 1])) --end;
    // Only untouched, valid text comes back byte for byte. Anything trimmed or invalid is
    // re-encoded, so its invalid bytes come back as U+FFFD.
    if (begin == 0 && end == decoded.size() && is_valid_utf8(text)) return std::string(text);
    return encode_utf8(std::u32string_view(decoded).substr(begin, end - begin));
}

std::size_t code_point_count(std::string_view text) {
    // Each invalid byte counts as one code point, since it decodes to U+FFFD.
    return decode_utf8_lossy(text).size();
}

std::string first_code_points(std::string_view text, std::size_t n) {
    const std::u32string decoded = decode_utf8_lossy(text);
    // Text no longer than n is kept whole but still sanitized, so both branches return valid
    // UTF-8.
    if (decoded.size() <= n) return sanitize_utf8(text);
    return encode_utf8(std::u32string_view(decoded).substr(0, n));
}

}  // namespace quellmar::frame
