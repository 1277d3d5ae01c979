// Waiting on a socket with a deadline: the accept loops wake every 0.25 s to
// notice a stop, and a connection that sends nothing is not waited on for ever.
#pragma once

#include <chrono>

namespace quellmar::platform {

#ifdef _WIN32
using NativeSocket = unsigned long long;
#else
using NativeSocket = int;
#endif

enum class WaitResult { ready, timed_out, failed };

WaitResult wait_readable(NativeSocket socket, std::chrono::milliseconds timeout);

// Called between opening and binding a listener: the port can be taken again
// at once after a restart but never shared with another program. Windows'
// SO_REUSEADDR would allow that sharing, so it gets SO_EXCLUSIVEADDRUSE.
// Fails with std::system_error.
void prepare_listening_socket(NativeSocket socket);

// Keeps a write to a closed peer from killing the process (SIGPIPE).
void ignore_broken_pipe_signal();

}  // namespace quellmar::platform
