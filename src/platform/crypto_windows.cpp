// SHA-256 through BCrypt and base64 through CryptoAPI, so the Windows build
// needs no OpenSSL; results equal the OpenSSL build byte for byte.
#include "platform/crypto.hpp"

#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace quellmar::platform {

std::array<unsigned char, SHA256_SIZE> sha256(std::string_view data) {
    std::array<unsigned char, SHA256_SIZE> digest{};
    // BCryptHash takes at most a ULONG per call; a hash object takes any length.
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    NTSTATUS status = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (status < 0) throw std::runtime_error("SHA-256 failed (" + std::to_string(static_cast<unsigned long>(status)) + ")");
    BCRYPT_HASH_HANDLE hash = nullptr;
    status = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
    if (status < 0) {
        BCryptCloseAlgorithmProvider(algorithm, 0);
        throw std::runtime_error("SHA-256 failed (" + std::to_string(static_cast<unsigned long>(status)) + ")");
    }
    std::size_t done = 0;
    while (status >= 0 && done < data.size()) {
        const std::size_t chunk = std::min<std::size_t>(data.size() - done, 0x7FFFFFFF);
        status = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data() + done)),
                                static_cast<ULONG>(chunk), 0);
        done += chunk;
    }
    if (status >= 0) status = BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (status < 0) throw std::runtime_error("SHA-256 failed (" + std::to_string(static_cast<unsigned long>(status)) + ")");
    return digest;
}

std::string base64_encode(std::span<const unsigned char> bytes) {
    if (bytes.empty()) return {};
    if (bytes.size() > 0x7FFFFFFFu / 4 * 3) throw std::length_error("base64_encode: input too large");
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD size = 0;
    if (!CryptBinaryToStringA(bytes.data(), static_cast<DWORD>(bytes.size()), flags, nullptr, &size))
        throw std::runtime_error("base64_encode failed");
    std::string text(size, '\0');
    if (!CryptBinaryToStringA(bytes.data(), static_cast<DWORD>(bytes.size()), flags, text.data(), &size))
        throw std::runtime_error("base64_encode failed");
    text.resize(size);  // the second call reports the length without the NUL
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

}  // namespace quellmar::platform
