// Opens an address with the desktop's default handler. The opener is never
// killed: once the browser is up, the user is looking at it.
#include "platform/browser.hpp"

#include "platform/process_runner.hpp"

#include <chrono>
#include <system_error>

namespace quellmar::platform {

bool open_in_browser(const std::string& url) {
#ifdef __APPLE__
    const std::string opener = "open";
#else
    const std::string opener = "xdg-open";
#endif
    if (!find_on_path(opener)) return false;
    try {
        const ProcessResult result =
            run_process({opener, url}, std::chrono::seconds(15), OnTimeout::leave_running);
        // Still running after the time-out: the browser came up in the foreground.
        return result.timed_out || result.exit_code == 0;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace quellmar::platform
