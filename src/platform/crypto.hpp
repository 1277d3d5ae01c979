// SHA-256 and base64 from the operating system's cryptographic library
// (OpenSSL here, BCrypt and CryptoAPI on Windows), so callers above the
// platform layer never include either.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace quellmar::platform {

constexpr std::size_t SHA256_SIZE = 32;

std::array<unsigned char, SHA256_SIZE> sha256(std::string_view data);

// Standard base64 (RFC 4648 alphabet) with "=" padding and no line breaks.
std::string base64_encode(std::span<const unsigned char> bytes);

}  // namespace quellmar::platform
