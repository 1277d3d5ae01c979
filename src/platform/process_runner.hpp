// Child programs: always an argument vector (never a shell string), captured
// output and a time-out.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quellmar::platform {

struct ProcessResult {
    int exit_code = -1;        // -1 when it did not end normally
    std::string output;        // standard output
    std::string error_output;  // standard error
    bool timed_out = false;
};

enum class OnTimeout { kill, leave_running };

// Runs argv[0] (looked up on PATH when it has no slash) and waits at most
// `timeout`. Fails with std::system_error when the program cannot be started.
ProcessResult run_process(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                          OnTimeout on_timeout = OnTimeout::kill);

// The full path of a program on the search path, if any.
std::optional<std::string> find_on_path(const std::string& program);

}  // namespace quellmar::platform
