// Journey keys. The fold is utf8proc's plain CASEFOLD without composition
// or decomposition, so keys equal the ones older installations stored.
#include "core/database/journey_key.hpp"

#include "frame/utf8.hpp"

#include <openssl/evp.h>
#include <utf8proc.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace quellmar::core {

std::string case_fold(std::string_view text) {
    const std::string valid = frame::sanitize_utf8(text);
    utf8proc_uint8_t* folded = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
                     static_cast<utf8proc_ssize_t>(valid.size()), &folded, UTF8PROC_CASEFOLD);
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(folded, &std::free);
    if (length < 0) throw std::runtime_error(utf8proc_errmsg(length));
    return std::string(reinterpret_cast<const char*>(folded), static_cast<std::size_t>(length));
}

std::string journey_key(std::string_view booking_number, std::string_view departure_date,
                        std::string_view departure_time, std::string_view origin,
                        std::string_view destination) {
    std::string joined(booking_number);
    for (const std::string_view part : {departure_date, departure_time, origin, destination}) {
        joined.push_back('|');
        joined.append(part);
    }
    const std::string folded = case_fold(joined);

    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digest_length = 0;
    if (EVP_Digest(folded.data(), folded.size(), digest.data(), &digest_length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    static constexpr char HEX[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest_length * 2);
    for (unsigned int i = 0; i < digest_length; ++i) {
        hex.push_back(HEX[digest[i] >> 4]);
        hex.push_back(HEX[digest[i] & 0x0F]);
    }
    return hex;
}

}  // namespace quellmar::core
