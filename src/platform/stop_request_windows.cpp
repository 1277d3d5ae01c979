// Stop requests from the console: Ctrl+C, Ctrl+Break and closing the console
// window reach a control handler running on a thread of its own.
#include "platform/stop_request.hpp"

#include <windows.h>

#include <atomic>

namespace quellmar::platform {
namespace {

std::atomic<void (*)()> stop_handler{nullptr};

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            if (auto* handler = stop_handler.load()) handler();
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void on_stop_request(void (*handler)()) {
    stop_handler.store(handler);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace quellmar::platform
