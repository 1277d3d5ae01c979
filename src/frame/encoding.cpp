// Token encodings on top of the platform's base64 and random source.
#include "frame/encoding.hpp"

#include "platform/crypto.hpp"
#include "platform/random.hpp"

#include <algorithm>
#include <vector>

namespace quellmar::frame {

// Padding is stripped first, then "+" and "/" are swapped for "-" and "_"; 32 bytes give 44 base64
// characters with one "=", so 43 remain.
std::string base64url_nopad(std::span<const unsigned char> bytes) {
    std::string text = platform::base64_encode(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    return text;
}

std::string new_csrf_token() {
    return base64url_nopad(platform::random_bytes(32));
}

}  // namespace quellmar::frame

namespace quellmar::frame {

std::string new_uuid4() {
    std::vector<unsigned char> bytes = platform::random_bytes(16);
    // Sets the high nibble of byte 6 to 4.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    // Sets the top two bits of byte 8 to binary 10.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 layout of 36 characters.
        if (index == 4 || index == 6 || index == 8 || index == 10) text.push_back('-');
        text.push_back(HEX[bytes[index] >> 4]);
        text.push_back(HEX[bytes[index] & 0x0F]);
    }
    return text;
}

}  // namespace quellmar::frame
