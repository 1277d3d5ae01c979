// Random bytes from OpenSSL's generator, which seeds itself from the kernel.
// CSRF tokens and installation identities depend on it, so a failure is an
// error, never a weaker fallback.
#include "platform/random.hpp"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace quellmar::platform {

std::vector<unsigned char> random_bytes(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    std::size_t done = 0;
    while (done < count) {
        const std::size_t chunk = std::min<std::size_t>(count - done, INT_MAX);
        if (RAND_bytes(bytes.data() + done, static_cast<int>(chunk)) != 1) {
            ERR_clear_error();
            throw std::runtime_error("Der Zufallsgenerator des Systems hat keine Zufallszahlen geliefert.");
        }
        done += chunk;
    }
    return bytes;
}

}  // namespace quellmar::platform
