// SHA-256 and base64 over OpenSSL's libcrypto, the library the rest of this
// build already links for HTTPS.
#include "platform/crypto.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace quellmar::platform {

std::array<unsigned char, SHA256_SIZE> sha256(std::string_view data) {
    // EVP_Digest may write up to EVP_MAX_MD_SIZE bytes. The buffer is sized for that, and the
    // length is checked to be exactly 32.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digest_length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &digest_length, EVP_sha256(), nullptr) != 1 ||
        digest_length != SHA256_SIZE) {
        throw std::runtime_error("SHA-256 failed");
    }
    std::array<unsigned char, SHA256_SIZE> result{};
    std::copy_n(digest.begin(), SHA256_SIZE, result.begin());
    return result;
}

std::string base64_encode(std::span<const unsigned char> bytes) {
    // Keeps the output length, four characters per three bytes, within the int that
    // EVP_EncodeBlock takes and returns.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX / 4 * 3)) {
        throw std::length_error("base64_encode: input too large");
    }
    // Example: 5 bytes give 4 * ((5 + 2) / 3) = 8 characters, padding included. Empty input leaves
    // an empty string after the resize.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');  // + NUL written by OpenSSL
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    // The returned count excludes the terminator, so the resize drops it.
    text.resize(static_cast<std::size_t>(written));
    return text;
}

}  // namespace quellmar::platform
