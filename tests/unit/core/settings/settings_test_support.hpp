// Shared by the settings tests: readable failure output for records and a
// look at which files a folder holds.
#pragma once

#include "core/settings/account_config.hpp"

#include <filesystem>
#include <ostream>
#include <set>
#include <string>

namespace quellmar::core {

inline void PrintTo(const AccountConfig& config, std::ostream* out) {
    *out << "{" << config.schedule_credential_target() << " | " << config.booking_credential_target() << " | "
         << config.booking_history_days() << " | " << config.watch_interval_minutes() << " | "
         << config.expert_mode() << " | " << config.for_me_mode() << "}";
}

namespace testing_support {

// Paths of every entry below the folder, relative to it.
inline std::set<std::string> entries_below(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        names.insert(std::filesystem::relative(entry.path(), folder).generic_string());
    }
    return names;
}

// The text with "\n" turned into the line end the settings file uses here.
inline std::string with_platform_line_ends(const std::string& text) {
#ifdef _WIN32
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
#else
    return text;
#endif
}

}  // namespace testing_support
}  // namespace quellmar::core
