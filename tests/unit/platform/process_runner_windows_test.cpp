// The Windows process runner against a real child program (quellmar_echo_child.exe
// next to this test program): the command line must give the child exactly our
// argv, outputs are captured, a time-out ends the child, and the named mutex of
// the single-instance lock is seen across processes.
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "frame/encoding.hpp"
#include "platform/process_runner.hpp"
#include "platform/single_instance_lock.hpp"
#include "platform/wide_text.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace quellmar::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string echo_child() {
    wchar_t own_path[32768] = {};
    GetModuleFileNameW(nullptr, own_path, 32768);
    return from_wide((fs::path(own_path).parent_path() / L"quellmar_echo_child.exe").wstring());
}

std::vector<std::string> child_argv(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), echo_child());
    return arguments;
}

// The process id a child printed on its first line.
DWORD printed_pid(const std::string& output) {
    return static_cast<DWORD>(std::stoul(output.substr(0, output.find('\n'))));
}

// True once the process has ended (or is gone altogether).
bool has_ended(DWORD pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) return true;
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

void end_process(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(process, nullptr);
    TerminateProcess(process, 9);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
}

TEST(ProcessRunnerWindows, ArgumentsReachTheChildExactly) {
    using Arguments = std::vector<std::string>;
    const Arguments cases[] = {
        {"plain"},
        {"two words", "tab\there"},
        {""},
        {"", "between empty ones", ""},
        {"say \"hi\"", "\"", "\"\"", "a\"b\"c"},
        {"trailing\\", "trailing blank \\", "C:\\Program Files\\Quellmar\\"},
        {"\\", "\\\\", "\\\"", "a\\\\\"b", "a\\\\b"},
        {"\\\\server\\share\\a b", "ends in quote\\\""},
        {"line\nbreak", "vertical\vtab"},
        {"f\xC3\xA4hre \xF0\x9F\x9A\xA2", "%PATH%", "a^b&c|d<e>f"},
    };
    for (const Arguments& arguments : cases) {
        std::string expected;
        for (const std::string& argument : arguments) expected += argument + '\0';
        Arguments argv{"args"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        SCOPED_TRACE(arguments.size() == 1 ? arguments[0] : arguments[0] + " ...");

        const ProcessResult result = run_process(child_argv(argv), 30s);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.output, expected);
    }
}

TEST(ProcessRunnerWindows, CapturesBothOutputsAndTheExitCode) {
    struct Case { std::string output; std::string error_output; int exit_code; };
    const Case cases[] = {
        {"hallo", "", 0},
        {"", "fehler", 3},
        {"zeile 1\nzeile 2", "warnung", 255},
        // More than a pipe buffer on each side: both must be read while the child runs.
        {std::string(20000, 'o'), std::string(8000, 'e'), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exit_code);
        const ProcessResult result =
            run_process(child_argv({"out", c.output, c.error_output, std::to_string(c.exit_code)}), 30s);
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.error_output, c.error_output);
    }
}

TEST(ProcessRunnerWindows, TimeOutEndsTheChildUnlessItIsLeftRunning) {
    const ProcessResult killed = run_process(child_argv({"sleep"}), 2s, OnTimeout::kill);
    EXPECT_TRUE(killed.timed_out);
    EXPECT_EQ(killed.exit_code, -1);
    ASSERT_FALSE(killed.output.empty());
    EXPECT_TRUE(has_ended(printed_pid(killed.output)));

    const ProcessResult left = run_process(child_argv({"sleep"}), 2s, OnTimeout::leave_running);
    EXPECT_TRUE(left.timed_out);
    ASSERT_FALSE(left.output.empty());
    const DWORD pid = printed_pid(left.output);
    EXPECT_FALSE(has_ended(pid));
    end_process(pid);
}

TEST(ProcessRunnerWindows, MissingProgramFailsToStart) {
    EXPECT_THROW(run_process({"C:\\quellmar-fehlt\\nicht-da.exe"}, 5s), std::system_error);
    EXPECT_EQ(find_on_path("C:\\quellmar-fehlt\\nicht-da.exe"), std::nullopt);
    EXPECT_EQ(find_on_path(echo_child()), echo_child());
}

TEST(NamedMutexAcrossProcesses, AnotherProcessSeesTheLockAndItEndsWithItsHolder) {
    const std::string ours = "Local\\QuellmarTest-" + frame::new_uuid4();
    ASSERT_TRUE(acquire_instance_lock(ours, {}).has_value());
    EXPECT_EQ(run_process(child_argv({"mutex", ours}), 30s).output, "taken");
    EXPECT_EQ(run_process(child_argv({"mutex", ours + "-anderer"}), 30s).output, "free");

    // The other way round: a child holds the lock; once it ends, the lock is free.
    const std::string theirs = "Local\\QuellmarTest-" + frame::new_uuid4();
    const ProcessResult holder = run_process(child_argv({"hold", theirs}), 2s, OnTimeout::leave_running);
    ASSERT_TRUE(holder.timed_out) << holder.exit_code;
    ASSERT_FALSE(holder.output.empty());
    EXPECT_FALSE(acquire_instance_lock(theirs, {}).has_value());
    end_process(printed_pid(holder.output));
    EXPECT_TRUE(acquire_instance_lock(theirs, {}).has_value());
}

}  // namespace
}  // namespace quellmar::platform

#endif  // _WIN32
