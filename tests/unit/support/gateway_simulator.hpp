// The operator simulator as a child process for one test: started on a free
// port with a scenario and a journal, stopped with SIGTERM at the end.
#pragma once

#include "support/sandbox.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quellmar::testing {

class GatewaySimulator {
public:
    explicit GatewaySimulator(const nlohmann::json& scenario) {
        scenario_ = folder_.write("scenario.json", scenario.dump());
        ca_file_ = folder_.path() / "ca.pem";
        journal_ = folder_.path() / "journal.jsonl";
        const std::vector<std::string> argv{QUELLMAR_GATEWAY_SIM_PATH, "--port",    "0",
                                            "--ca-out",                ca_file_,    "--scenario",
                                            scenario_,                 "--journal", journal_};
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        const int spawned = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_ends[1]);
        output_ = pipe_ends[0];
        if (spawned != 0) {
            ::close(output_);
            throw std::runtime_error("the simulator could not be started");
        }
        try {
            port_ = read_ready_port();
        } catch (...) {
            stop();
            throw;
        }
    }

    ~GatewaySimulator() { stop(); }

    GatewaySimulator(const GatewaySimulator&) = delete;
    GatewaySimulator& operator=(const GatewaySimulator&) = delete;

    // The simulator reads the file again at its next request; the rename
    // keeps it from ever seeing half a file.
    void replace_scenario(const nlohmann::json& scenario) {
        const std::filesystem::path next = folder_.write("scenario.next.json", scenario.dump());
        std::filesystem::rename(next, scenario_);
    }

    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
    const std::filesystem::path& ca_file() const { return ca_file_; }

    // Every request received so far, one JSON object each, in order.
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
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(output_);
    }

    int read_ready_port() {
        static const std::regex READY(R"(Simulator bereit: https://127\.0\.0\.1:(\d+))");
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
            if (std::regex_search(text, match, READY) && text.find('\n', match.position(0)) != std::string::npos) {
                return std::stoi(match[1]);
            }
        }
        throw std::runtime_error("the simulator did not report ready: " + text);
    }

    TempFolder folder_;
    std::filesystem::path scenario_;
    std::filesystem::path ca_file_;
    std::filesystem::path journal_;
    pid_t pid_ = -1;
    int output_ = -1;
    int port_ = 0;
};

}  // namespace quellmar::testing
