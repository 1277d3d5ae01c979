// A stand-in for the process runner: records every child the task operations
// would start and answers from a script, so the Windows flows run anywhere.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/tasks/task_process.hpp"

namespace quellmar::core::testing {

inline const std::string FAKE_EXECUTABLE = R"(C:\Program Files\Quellmar\quellmar.exe)";
inline const std::string FAKE_CLIENT_ACTION = "\"" + FAKE_EXECUTABLE + "\" --client-check";

struct RecordedCall {
    std::vector<std::string> argv;
    std::chrono::milliseconds timeout;
};

inline platform::ProcessResult exited(int code, std::string output = {}, std::string error_output = {}) {
    platform::ProcessResult result;
    result.exit_code = code;
    result.output = std::move(output);
    result.error_output = std::move(error_output);
    return result;
}

inline platform::ProcessResult timed_out() {
    platform::ProcessResult result;
    result.timed_out = true;
    return result;
}

class FakeTaskRunner {
public:
    // Answers a call; by default every child succeeds without output.
    std::function<platform::ProcessResult(const std::vector<std::string>&)> respond =
        [](const std::vector<std::string>&) { return exited(0); };
    std::vector<RecordedCall> calls;

    TaskTools tools(bool windows = true) {
        TaskTools tools;
        tools.windows = windows;
        tools.run = [this](const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
            calls.push_back({argv, timeout});
            return respond(argv);
        };
        tools.executable = [] { return std::filesystem::path(FAKE_EXECUTABLE); };
        return tools;
    }

    std::vector<std::vector<std::string>> argvs() const {
        std::vector<std::vector<std::string>> result;
        for (const RecordedCall& call : calls) result.push_back(call.argv);
        return result;
    }
};

inline bool is_powershell(const std::vector<std::string>& argv) { return argv.front() == "powershell.exe"; }

}  // namespace quellmar::core::testing
