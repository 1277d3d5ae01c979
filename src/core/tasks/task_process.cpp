// Child-process conventions of the task operations. Time-outs become errors
// here once, so no operation can forget them.
#include "core/tasks/task_process.hpp"

#include <fmt/format.h>

#include "frame/utf8.hpp"
#include "platform/system_paths.hpp"

namespace quellmar::core {

bool running_on_windows() {
#ifdef _WIN32
    // Decided at compile time; TaskTools only uses it as a default, so a test can set `windows`
    // independently of the build.
    return true;
#else
    return false;
#endif
}

// Gives the flag only when asked for Windows, and 0 otherwise.
unsigned long task_process_creation_flags(bool windows) { return windows ? CREATE_NO_WINDOW_FLAG : 0UL; }

TaskProcessRunner TaskTools::default_task_runner() {
    return [](const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
        // Every child started this way is killed when it exceeds its time-out rather than being
        // left running.
        return platform::run_process(argv, timeout, platform::OnTimeout::kill);
    };
}

std::function<std::filesystem::path()> TaskTools::default_task_executable() {
    // The lambda defers the lookup, so building a TaskTools never asks for the executable path
    // until an action is built.
    return [] { return platform::executable_path(); };
}

platform::ProcessResult run_task_tool(const TaskTools& tools, const std::vector<std::string>& argv,
                                      std::chrono::milliseconds timeout) {
    platform::ProcessResult result = tools.run(argv, timeout);
    // The time-out is checked before the exit code, so callers never receive a timed-out result.
    // The seconds are truncated, so 1500 ms reads as 1; an empty argv names no program.
    if (result.timed_out) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
        throw TaskToolTimeout(fmt::format("Das Programm {} hat nicht innerhalb von {} Sekunden geantwortet.",
                                          argv.empty() ? std::string() : argv.front(), seconds));
    }
    return result;
}

std::string tool_failure_text(const platform::ProcessResult& result, const std::string& fallback) {
    const std::string& chosen =
        !result.error_output.empty() ? result.error_output : (!result.output.empty() ? result.output : fallback);
    return frame::trim_unicode(frame::sanitize_utf8(chosen));
}

void require_tool_success(const platform::ProcessResult& result, const std::string& fallback) {
    if (result.exit_code != 0) throw TaskToolFailure(tool_failure_text(result, fallback), result.exit_code);
}

std::string tool_output_text(const platform::ProcessResult& result) {
    return frame::trim_unicode(frame::sanitize_utf8(result.output));
}

std::string path_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    // char8_t units are copied byte for byte into the std::string without conversion.
    return {text.begin(), text.end()};
}

}  // namespace quellmar::core
