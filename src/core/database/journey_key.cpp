// Journey keys. The fold is utf8proc's plain CASEFOLD without composition
// or decomposition, so keys equal the ones older installations stored.
#include "core/database/journey_key.hpp"

#include "frame/utf8.hpp"
#include "platform/crypto.hpp"

#include <utf8proc.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace quellmar::core {

// The text goes through sanitize_utf8 first, so utf8proc_map never sees invalid UTF-8. Only the
// CASEFOLD flag is passed, without COMPOSE or DECOMPOSE, so letters are folded but not otherwise
// normalised.
std::string case_fold(std::string_view text) {
    const std::string valid = frame::sanitize_utf8(text);
    utf8proc_uint8_t* folded = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
                     static_cast<utf8proc_ssize_t>(valid.size()), &folded, UTF8PROC_CASEFOLD);
    // The owner takes the buffer before the length check, so the buffer is freed on the error path
    // as well. A negative length is a utf8proc error code, which is turned into its message.
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(folded, &std::free);
    if (length < 0) throw std::runtime_error(utf8proc_errmsg(length));
    return std::string(reinterpret_cast<const char*>(folded), static_cast<std::size_t>(length));
}

std::string journey_key(std::string_view booking_number, std::string_view departure_date,
                        std::string_view departure_time, std::string_view origin,
                        std::string_view destination) {
    // The parts are joined in a fixed order before folding. For example ("Ab1", "d", "t", "X",
    // "Y") gives "Ab1|d|t|X|Y", which folds to "ab1|d|t|x|y".
    std::string joined(booking_number);
    for (const std::string_view part : {departure_date, departure_time, origin, destination}) {
        joined.push_back('|');
        joined.append(part);
    }
    const std::string folded = case_fold(joined);

    const auto digest = platform::sha256(folded);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    // Each digest byte becomes two hex digits, high nibble first, so 0xA7 gives "a7" and the key
    // is twice the digest's length.
    for (const unsigned char byte : digest) {
        hex.push_back(HEX[byte >> 4]);
        hex.push_back(HEX[byte & 0x0F]);
    }
    return hex;
}

}  // namespace quellmar::core
