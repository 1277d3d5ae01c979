// The one way this subsystem starts schtasks.exe and PowerShell: a runner seam
// (replaced by a fake in tests), the "is this Windows" decision, and the
// shared handling of time-outs and failed exits.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frame/errors.hpp"
#include "platform/process_runner.hpp"

namespace quellmar::core {

using TaskProcessRunner =
    std::function<platform::ProcessResult(const std::vector<std::string>& argv, std::chrono::milliseconds timeout)>;

// True in a Windows build; the Task Scheduler exists nowhere else.
bool running_on_windows();

// The process-creation flags a task child gets: CREATE_NO_WINDOW on Windows,
// so no console flashes up, and none elsewhere. The platform runner applies it.
inline constexpr unsigned long CREATE_NO_WINDOW_FLAG = 0x08000000;
unsigned long task_process_creation_flags(bool windows = running_on_windows());

// Everything the task operations take from their surroundings.
struct TaskTools {
    // Runs a child and kills it at the time-out (the platform runner by default).
    TaskProcessRunner run = default_task_runner();
    bool windows = running_on_windows();
    // The executable that the task actions start (the running program by default).
    std::function<std::filesystem::path()> executable = default_task_executable();

    static TaskProcessRunner default_task_runner();
    static std::function<std::filesystem::path()> default_task_executable();
};

// A child that did not end within its time; it has been killed.
class TaskToolTimeout : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "TaskToolTimeout"; }
};

// A tool that ended with a non-zero status; code() is that status.
class TaskToolFailure : public SystemError {
public:
    using SystemError::SystemError;
    const char* kind() const noexcept override { return "TaskToolFailure"; }
};

// Runs argv through the seam; throws TaskToolTimeout when it ran out of time.
// A program that cannot be started throws the runner's std::system_error.
platform::ProcessResult run_task_tool(const TaskTools& tools, const std::vector<std::string>& argv,
                                      std::chrono::milliseconds timeout);

// The text a failed tool leaves: its error output when not empty, else its
// output when not empty, else the fallback; trimmed, invalid UTF-8 replaced.
std::string tool_failure_text(const platform::ProcessResult& result, const std::string& fallback);

// Throws TaskToolFailure with tool_failure_text when the exit status is not 0.
void require_tool_success(const platform::ProcessResult& result, const std::string& fallback);

// The tool's standard output as UTF-8 (invalid bytes replaced), trimmed.
std::string tool_output_text(const platform::ProcessResult& result);

// A path as UTF-8 text, whatever the platform's native encoding.
std::string path_utf8(const std::filesystem::path& path);

}  // namespace quellmar::core
