// Stop requests as signals; the handler only forwards to the caller's flag.
#include "platform/stop_request.hpp"

#include <atomic>
#include <csignal>

namespace quellmar::platform {
namespace {

std::atomic<void (*)()> stop_handler{nullptr};

extern "C" void on_signal(int) {
    if (auto* handler = stop_handler.load()) handler();
}

}  // namespace

void on_stop_request(void (*handler)()) {
    stop_handler.store(handler);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
}

}  // namespace quellmar::platform
