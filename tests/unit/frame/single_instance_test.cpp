// The single-instance lock: lock file names, and refusal in the same and in
// a forked process while the lock is held.
#include "frame/single_instance.hpp"

#include "platform/single_instance_lock.hpp"
#include "support/sandbox.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <system_error>

namespace quellmar::frame {
namespace {

using quellmar::testing::DataRootSandbox;
namespace fs = std::filesystem;

constexpr const char* WEB_LOCK = "Local\\Ostrevan.QuellmarWeb.SingleInstance";

TEST(SingleInstance, LockFileNameKeepsOnlyLettersAndDigits) {
    struct Case {
        std::string name;
        std::string file;
    };
    const Case cases[] = {
        {WEB_LOCK, "Local-Ostrevan-QuellmarWeb-SingleInstance.lock"},
        {"a b/c..d", "a-b-c--d.lock"},
        {"F\xC3\xB6hr_2", "F\xC3\xB6hr-2.lock"},         // Föhr_2: umlaut is a letter
        {"Schiff\xF0\x9F\x9A\xA2", "Schiff-.lock"},      // ship emoji: one character, one dash
        {"", ".lock"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::lock_file_name(c.name), c.file) << c.name;
}

TEST(SingleInstance, SecondAcquireInSameProcessGivesNothing) {
    DataRootSandbox sandbox;
    const std::optional<long> first = acquire_single_instance(WEB_LOCK);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(fs::is_regular_file(sandbox.path() / "locks" / "Local-Ostrevan-QuellmarWeb-SingleInstance.lock"));
    EXPECT_FALSE(acquire_single_instance(WEB_LOCK).has_value());
    // Another name is another lock.
    EXPECT_TRUE(acquire_single_instance("Quellmar.Andere.Sperre").has_value());
}

// Exit code of a child process that tries the lock: 0 taken, 1 refused, 2 failed.
int try_lock_in_child(const std::string& name) {
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 2;
        try {
            code = acquire_single_instance(name) ? 0 : 1;
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstance, OtherProcessIsRefusedWhileHeld) {
    DataRootSandbox sandbox;
    // Free at first: the child can take it (and releases it when it ends).
    EXPECT_EQ(try_lock_in_child(WEB_LOCK), 0);
    ASSERT_TRUE(acquire_single_instance(WEB_LOCK).has_value());
    EXPECT_EQ(try_lock_in_child(WEB_LOCK), 1);
}

TEST(SingleInstance, LockFolderThatCannotBeMadeIsAnError) {
    DataRootSandbox sandbox;
    sandbox.folder().write("locks", "a file where the folder belongs");
    EXPECT_THROW(acquire_single_instance(WEB_LOCK), std::system_error);
}

}  // namespace
}  // namespace quellmar::frame
