/*
 * Wipes secret memory through OpenSSL's cleanse, skipping null pointers and zero sizes.
 */
#include "platform/secure_wipe.hpp"

#include <openssl/crypto.h>

namespace quellmar::platform {

void secure_wipe(void* data, std::size_t size) noexcept {
    if (data && size) OPENSSL_cleanse(data, size);
}

}  // namespace quellmar::platform
