// The operator simulator as a child process for one test: started on a free
// port with a scenario and a journal, stopped with SIGTERM at the end.
#pragma once

#include "support/ready_child.hpp"
#include "support/sandbox.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace quellmar::testing {

class GatewaySimulator {
public:
    explicit GatewaySimulator(const nlohmann::json& scenario)
        : scenario_(folder_.write("scenario.json", scenario.dump())),
          ca_file_(folder_.path() / "ca.pem"),
          journal_(folder_.path() / "journal.jsonl"),
          child_({QUELLMAR_GATEWAY_SIM_PATH, "--port", "0", "--ca-out", ca_file_, "--scenario", scenario_,
                  "--journal", journal_},
                 READY),
          port_(std::stoi(child_.ready_value())) {}

    // The simulator reads the file again at its next request; the rename
    // keeps it from ever seeing half a file.
    void replace_scenario(const nlohmann::json& scenario) {
        const std::filesystem::path next = folder_.write("scenario.next.json", scenario.dump());
        std::filesystem::rename(next, scenario_);
    }

    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
    const std::filesystem::path& ca_file() const { return ca_file_; }

    // Every request received so far, one JSON object each, in order.
    std::vector<nlohmann::json> journal() const { return read_json_lines(journal_); }

private:
    static inline const std::regex READY{R"(Simulator bereit: https://127\.0\.0\.1:(\d+)\n)"};

    TempFolder folder_;
    std::filesystem::path scenario_;
    std::filesystem::path ca_file_;
    std::filesystem::path journal_;
    ReadyChild child_;
    int port_ = 0;
};

}  // namespace quellmar::testing
