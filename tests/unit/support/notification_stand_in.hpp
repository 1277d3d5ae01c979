// The notification-service stand-in (tests/support/notification_stand_in.py)
// as a child process for one test, on the session bus of the test run; its
// journal holds every notice it accepted.
#pragma once

#include "support/ready_child.hpp"
#include "support/sandbox.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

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
    explicit NotificationStandIn(const std::vector<std::string>& options)
        : journal_(folder_.path() / "notices.jsonl"), child_(command(journal_, options), READY) {}

    std::vector<nlohmann::json> journal() const { return read_json_lines(journal_); }

private:
    static inline const std::regex READY{"Benachrichtigungsdienst bereit\n"};

    static std::vector<std::string> command(const std::filesystem::path& journal,
                                            const std::vector<std::string>& options) {
        std::vector<std::string> argv{python_interpreter(),
                                      std::string(QUELLMAR_SOURCE_DIR) + "/tests/support/notification_stand_in.py",
                                      "--journal", journal.string()};
        argv.insert(argv.end(), options.begin(), options.end());
        return argv;
    }

    TempFolder folder_;
    std::filesystem::path journal_;
    ReadyChild child_;
};

}  // namespace quellmar::testing
