// How the user asks a running program in a console to stop: SIGINT and
// SIGTERM on posix systems, the console's control events (Ctrl+C, Ctrl+Break,
// closing the window) on Windows.
#pragma once

namespace quellmar::platform {

// `handler` is called from a signal handler or the console's own thread: it
// may only set an atomic flag.
void on_stop_request(void (*handler)());

}  // namespace quellmar::platform
