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

// Keeps a write to a closed peer from killing the process (SIGPIPE).
void ignore_broken_pipe_signal();

}  // namespace quellmar::platform
