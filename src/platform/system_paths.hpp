// The few facts about this process that the location rules need from the
// operating system: the executable's place, the home folder, the environment.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quellmar::platform {

// The running executable, as an absolute path (not yet canonical).
std::filesystem::path executable_path();

// The user's home folder (HOME, else the password database; USERPROFILE on
// Windows); empty when the system knows none.
std::filesystem::path home_directory();

// An environment variable as UTF-8 text; nothing when it is unset.
std::optional<std::string> environment_variable(const std::string& name);

}  // namespace quellmar::platform
