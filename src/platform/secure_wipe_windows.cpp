/*
 * Wipes secret memory with SecureZeroMemory, skipping null pointers and zero sizes.
 */
#include "platform/secure_wipe.hpp"

#include <windows.h>

namespace quellmar::platform {

void secure_wipe(void* data, std::size_t size) noexcept {
    if (data && size) SecureZeroMemory(data, size);
}

}  // namespace quellmar::platform
