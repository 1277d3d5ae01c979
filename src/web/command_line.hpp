// The command line: --port, --frontend-url, --no-browser, --client-check. A bad command line
// ends the program with the usage text and status 2.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quellmar::web {

inline constexpr int DEFAULT_PORT = 8765;

struct CommandLine {
    int port = DEFAULT_PORT;
    std::string frontend_url;
    bool no_browser = false;
    bool client_check = false;  // one scheduled check instead of the server
};

struct CommandLineOutcome {
    std::optional<CommandLine> options;  // absent: end with exit_status
    int exit_status = 0;
};

// Writes help to `out` and errors (with the usage) to `err`.
CommandLineOutcome parse_command_line(const std::vector<std::string>& arguments, std::ostream& out,
                                      std::ostream& err);

// The --frontend-url value trimmed, or the loopback root of the API server.
std::string frontend_address(const CommandLine& options);

}  // namespace quellmar::web
