/*
 * Windows side of the socket helpers. WSAPoll stands in for poll, and SO_EXCLUSIVEADDRUSE keeps
 * other programs off the port. Errors come from WSAGetLastError and the system category rather
 * than errno.
 */
#include "platform/socket_wait.hpp"

#include <winsock2.h>

#include <system_error>

namespace quellmar::platform {

WaitResult wait_readable(NativeSocket socket, std::chrono::milliseconds timeout) {
    // POLLRDNORM is the normal-data readable flag of WSAPoll. Any reported event makes the count
    // positive, and the read that follows tells data from end of stream.
    WSAPOLLFD entry{static_cast<SOCKET>(socket), POLLRDNORM, 0};
    const int waited = ::WSAPoll(&entry, 1, static_cast<INT>(timeout.count()));
    if (waited > 0) return WaitResult::ready;
    // Any negative result is a failure here; there is no interrupted-wait case to treat as a
    // time-out.
    if (waited == 0) return WaitResult::timed_out;
    return WaitResult::failed;
}

void prepare_listening_socket(NativeSocket socket) {
    const BOOL on = TRUE;
    if (::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                     sizeof(on)) != 0)
        throw std::system_error(::WSAGetLastError(), std::system_category(), "setsockopt(SO_EXCLUSIVEADDRUSE)");
}

// Windows has no SIGPIPE; a write to a closed socket fails with an error code.
void ignore_broken_pipe_signal() {}

}  // namespace quellmar::platform
