#include "platform/socket_wait.hpp"

#include <cerrno>
#include <csignal>

#include <poll.h>

namespace quellmar::platform {

WaitResult wait_readable(NativeSocket socket, std::chrono::milliseconds timeout) {
    pollfd entry{socket, POLLIN, 0};
    const int waited = ::poll(&entry, 1, static_cast<int>(timeout.count()));
    if (waited > 0) return WaitResult::ready;
    if (waited == 0 || errno == EINTR) return WaitResult::timed_out;
    return WaitResult::failed;
}

void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace quellmar::platform
