// Random bytes from the system-preferred generator of Windows (BCrypt), so the
// Windows build needs no OpenSSL for its tokens and identities.
#include "platform/random.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace quellmar::platform {

std::vector<unsigned char> random_bytes(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    std::size_t done = 0;
    while (done < count) {
        const std::size_t chunk = std::min<std::size_t>(count - done, 0x7FFFFFFF);
        const NTSTATUS status = BCryptGenRandom(nullptr, bytes.data() + done, static_cast<ULONG>(chunk),
                                                BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) {
            throw std::runtime_error("Der Zufallsgenerator des Systems hat keine Zufallszahlen geliefert (Status " +
                                     std::to_string(static_cast<unsigned long>(status)) + ").");
        }
        done += chunk;
    }
    return bytes;
}

}  // namespace quellmar::platform
