#include "platform/socket_wait.hpp"

#include <winsock2.h>

namespace quellmar::platform {

WaitResult wait_readable(NativeSocket socket, std::chrono::milliseconds timeout) {
    WSAPOLLFD entry{static_cast<SOCKET>(socket), POLLRDNORM, 0};
    const int waited = ::WSAPoll(&entry, 1, static_cast<INT>(timeout.count()));
    if (waited > 0) return WaitResult::ready;
    if (waited == 0) return WaitResult::timed_out;
    return WaitResult::failed;
}

// Windows has no SIGPIPE; a write to a closed socket fails with an error code.
void ignore_broken_pipe_signal() {}

}  // namespace quellmar::platform
