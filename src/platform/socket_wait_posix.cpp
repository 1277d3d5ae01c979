/*
 * Posix side of the socket helpers. poll waits for input with a time-out, and SO_REUSEADDR lets a
 * listener bind its port again at once after a restart. SIGPIPE is ignored, so a write to a closed
 * peer returns an error instead.
 */
#include "platform/socket_wait.hpp"

#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/socket.h>

#include <system_error>

namespace quellmar::platform {

WaitResult wait_readable(NativeSocket socket, std::chrono::milliseconds timeout) {
    pollfd entry{socket, POLLIN, 0};
    const int waited = ::poll(&entry, 1, static_cast<int>(timeout.count()));
    if (waited > 0) return WaitResult::ready;
    // If a signal interrupts poll, the result counts as a time-out, so the caller's loop simply
    // waits again.
    if (waited == 0 || errno == EINTR) return WaitResult::timed_out;
    return WaitResult::failed;
}

void prepare_listening_socket(NativeSocket socket) {
    const int on = 1;
    if (::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0)
        throw std::system_error(errno, std::generic_category(), "setsockopt(SO_REUSEADDR)");
}

void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace quellmar::platform
