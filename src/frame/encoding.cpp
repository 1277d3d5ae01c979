// Token encodings on top of OpenSSL's base64 and the platform's random source.
#include "frame/encoding.hpp"

#include "platform/random.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace quellmar::frame {

std::string base64url_nopad(std::span<const unsigned char> bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX / 4 * 3)) {
        throw std::length_error("base64url_nopad: input too large");
    }
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');  // + NUL written by OpenSSL
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(written));
    while (!text.empty() && text.back() == '=') text.pop_back();
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    return text;
}

std::string new_csrf_token() {
    return base64url_nopad(platform::random_bytes(32));
}

}  // namespace quellmar::frame
