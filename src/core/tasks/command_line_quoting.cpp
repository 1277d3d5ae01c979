// Backslashes mean something to the C runtime's parser only before a double
// quote, so only those runs are doubled; all others stay as written.
#include "core/tasks/command_line_quoting.hpp"

namespace quellmar::core {
namespace {

void append_part(std::string& line, const std::string& part) {
    const bool quoted = part.empty() || part.find_first_of(" \t") != std::string::npos;
    if (quoted) line += '"';
    std::size_t backslashes = 0;
    for (const char c : part) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            line.append(backslashes * 2, '\\');
            line += "\\\"";
        } else {
            line.append(backslashes, '\\');
            line += c;
        }
        backslashes = 0;
    }
    // Before the closing quote they would escape it, so they are doubled there.
    line.append(quoted ? backslashes * 2 : backslashes, '\\');
    if (quoted) line += '"';
}

}  // namespace

std::string join_command_line(const std::vector<std::string>& parts) {
    std::string line;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) line += ' ';
        append_part(line, parts[i]);
    }
    return line;
}

}  // namespace quellmar::core
