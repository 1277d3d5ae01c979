// Child programs: captured outputs, exit codes, time-outs with and without
// killing, missing programs and the search path.
#include "platform/process_runner.hpp"

#include "support/sandbox.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

namespace quellmar::platform {
namespace {

using quellmar::testing::ScopedEnv;
using quellmar::testing::TempFolder;
using quellmar::testing::read_file;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

fs::path write_script(const TempFolder& folder, const std::string& name, const std::string& body) {
    const fs::path file = folder.write(name, "#!/bin/sh\n" + body);
    fs::permissions(file, fs::perms::owner_all);
    return file;
}

bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

TEST(ProcessRunner, CapturesBothOutputsAndTheExitCode) {
    struct Case {
        std::vector<std::string> argv;
        int exit_code;
        std::string output;
        std::string error_output;
    };
    const Case cases[] = {
        {{"sh", "-c", "printf 'aus'; printf 'fehler' >&2; exit 3"}, 3, "aus", "fehler"},
        {{"true"}, 0, "", ""},
        // No shell in between: every argument arrives as it is.
        {{"printf", "%s|", "a b", "'c'", "$HOME", ""}, 0, "a b|'c'|$HOME||", ""},
        // Standard input is empty, not the test's own.
        {{"cat"}, 0, "", ""},
        {{"sh", "-c", "kill -9 $$"}, -1, "", ""},
    };
    for (const Case& c : cases) {
        const ProcessResult result = run_process(c.argv, 10s);
        EXPECT_FALSE(result.timed_out) << c.argv.back();
        EXPECT_EQ(result.exit_code, c.exit_code) << c.argv.back();
        EXPECT_EQ(result.output, c.output) << c.argv.back();
        EXPECT_EQ(result.error_output, c.error_output) << c.argv.back();
    }
}

TEST(ProcessRunner, ReadsOutputLargerThanThePipeOnBothStreams) {
    // Each stream alone overflows a pipe buffer; reading only one would hang.
    const ProcessResult result =
        run_process({"sh", "-c", "head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 500000 /dev/zero | tr '\\0' o"},
                    30s);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output, std::string(500000, 'o'));
    EXPECT_EQ(result.error_output, std::string(300000, 'e'));
}

TEST(ProcessRunner, TimeOutKillsTheChild) {
    const ProcessResult plain = run_process({"sleep", "5"}, 200ms);
    EXPECT_TRUE(plain.timed_out);
    EXPECT_EQ(plain.exit_code, -1);

    TempFolder temp;
    const fs::path pid_file = temp.path() / "pid";
    const ProcessResult result =
        run_process({"sh", "-c", "echo $$ > \"$1\"; echo vorher; exec sleep 5", "sh", pid_file.string()}, 1s);
    EXPECT_TRUE(result.timed_out);
    EXPECT_EQ(result.exit_code, -1);
    EXPECT_EQ(result.output, "vorher\n");
    const pid_t pid = std::stoi(read_file(pid_file));
    // Killed and reaped: not even a zombie is left.
    EXPECT_FALSE(process_exists(pid));
}

TEST(ProcessRunner, TimeOutCanLeaveTheChildRunning) {
    TempFolder temp;
    const fs::path pid_file = temp.path() / "pid";
    const ProcessResult result = run_process(
        {"sh", "-c", "echo $$ > \"$1\"; exec sleep 30", "sh", pid_file.string()}, 1s, OnTimeout::leave_running);
    EXPECT_TRUE(result.timed_out);
    const pid_t pid = std::stoi(read_file(pid_file));
    ASSERT_TRUE(process_exists(pid));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // The runner reaps it once it has ended; wait for that, but not forever.
    for (int i = 0; i < 500 && process_exists(pid); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(process_exists(pid));
}

TEST(ProcessRunner, ChildEndingBeforeItsDescendantsIsNotWaitedForPastItsEnd) {
    // The background sleep keeps both pipes open; the child itself ends at once.
    const ProcessResult result = run_process({"sh", "-c", "sleep 6 & echo $!"}, 3s);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0);
    ASSERT_FALSE(result.output.empty());
    ::kill(std::stoi(result.output), SIGKILL);
}

TEST(ProcessRunner, MissingProgramIsAnError) {
    for (const std::string program : {"quellmar-gibt-es-nicht", "/nirgends/quellmar"}) {
        try {
            run_process({program}, 1s);
            ADD_FAILURE() << program << " started";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory) << program;
        }
    }
    EXPECT_THROW(run_process({}, 1s), std::system_error);
}

TEST(ProcessRunner, FindsProgramsOnTheSearchPath) {
    TempFolder temp;
    const fs::path tool = write_script(temp, "bin/quellmar-werkzeug", "exit 0\n");
    temp.write("bin/nicht-ausfuehrbar", "data");
    fs::create_directories(temp.path() / "bin" / "ordner");
    ScopedEnv path("PATH", "/nirgends:" + (temp.path() / "bin").string());

    EXPECT_EQ(find_on_path("quellmar-werkzeug"), tool.string());
    EXPECT_EQ(find_on_path("nicht-ausfuehrbar"), std::nullopt);
    EXPECT_EQ(find_on_path("ordner"), std::nullopt);
    EXPECT_EQ(find_on_path("sh"), std::nullopt);  // not in this PATH
    EXPECT_EQ(find_on_path(tool.string()), tool.string());
    EXPECT_EQ(find_on_path(""), std::nullopt);
    // run_process looks programs up on the same path.
    EXPECT_EQ(run_process({"quellmar-werkzeug"}, 10s).exit_code, 0);
}

}  // namespace
}  // namespace quellmar::platform
