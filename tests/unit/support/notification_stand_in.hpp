// The notification-service stand-in (tests/support/notification_stand_in.py)
// as a child process for one test, on the session bus of the test run; its
// journal holds every notice it accepted.
#pragma once

#include "support/sandbox.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quellmar::testing {

// Only the bus that with-test-keyring.sh started may be used: a stand-in on
// the user's own bus would clash with the real desktop.
inline bool private_session_bus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* marker = std::getenv("QUELLMAR_TEST_KEYRING");
    return address != nullptr && *address != '\0' && marker != nullptr && std::string(marker) == "1";
}

// Debian's interpreter carries python3-dbus and python3-gi; a python3 found
// first on PATH (pyenv and the like) often does not.
inline std::string python_interpreter() {
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

class NotificationStandIn {
public:
    explicit NotificationStandIn(const std::vector<std::string>& options) {
        journal_ = folder_.path() / "notices.jsonl";
        std::vector<std::string> argv{python_interpreter(),
                                      std::string(QUELLMAR_SOURCE_DIR) + "/tests/support/notification_stand_in.py",
                                      "--journal", journal_.string()};
        argv.insert(argv.end(), options.begin(), options.end());
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        const int spawned = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_ends[1]);
        output_ = pipe_ends[0];
        if (spawned != 0) {
            ::close(output_);
            throw std::runtime_error("the notification stand-in could not be started");
        }
        try {
            wait_until_ready();
        } catch (...) {
            stop();
            throw;
        }
    }
    ~NotificationStandIn() { stop(); }
    NotificationStandIn(const NotificationStandIn&) = delete;
    NotificationStandIn& operator=(const NotificationStandIn&) = delete;

    std::vector<nlohmann::json> journal() const {
        std::vector<nlohmann::json> entries;
        std::ifstream in(journal_);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) entries.push_back(nlohmann::json::parse(line));
        }
        return entries;
    }

private:
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(output_);
        pid_ = -1;
    }

    // A bound on start-up only, so a broken interpreter fails instead of hanging.
    void wait_until_ready() {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd wait{output_, POLLIN, 0};
            if (::poll(&wait, 1, 200) <= 0) continue;
            char buffer[256];
            const ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
            if (text.find("Benachrichtigungsdienst bereit\n") != std::string::npos) return;
        }
        throw std::runtime_error("the notification stand-in did not report ready: " + text);
    }

    TempFolder folder_;
    std::filesystem::path journal_;
    pid_t pid_ = -1;
    int output_ = -1;
};

}  // namespace quellmar::testing
