// A helper server started as a child process for one test: it counts as
// started once its output shows the ready line, and gets SIGTERM at the end.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quellmar::testing {

class ReadyChild {
public:
    // Standard output and error both feed the ready check; argv[0] is looked
    // up on the search path. The first group of `ready` is kept.
    ReadyChild(const std::vector<std::string>& argv, const std::regex& ready) {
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
            throw std::runtime_error(argv[0] + " could not be started");
        }
        try {
            ready_value_ = wait_until_ready(ready, argv[0]);
        } catch (...) {
            stop();
            throw;
        }
    }
    ~ReadyChild() { stop(); }
    ReadyChild(const ReadyChild&) = delete;
    ReadyChild& operator=(const ReadyChild&) = delete;

    const std::string& ready_value() const { return ready_value_; }

private:
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(output_);
        pid_ = -1;
    }

    // A bound on start-up only, so a broken child fails instead of hanging.
    std::string wait_until_ready(const std::regex& ready, const std::string& name) {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd wait{output_, POLLIN, 0};
            if (::poll(&wait, 1, 200) <= 0) continue;
            char buffer[256];
            const ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
            std::smatch match;
            if (std::regex_search(text, match, ready)) return match.size() > 1 ? match[1].str() : match[0].str();
        }
        throw std::runtime_error(name + " did not report ready: " + text);
    }

    pid_t pid_ = -1;
    int output_ = -1;
    std::string ready_value_;
};

// One JSON object per line, as the helper servers keep their journals.
inline std::vector<nlohmann::json> read_json_lines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> entries;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) entries.push_back(nlohmann::json::parse(line));
    }
    return entries;
}

}  // namespace quellmar::testing
