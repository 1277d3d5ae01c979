// The operating system's part of the single-instance lock: a named mutex on
// Windows, an exclusive advisory lock on a file in `locks/` elsewhere.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quellmar::platform {

// Takes the lock `name`; the handle number when taken, nothing when another
// holder has it (also an earlier call of this process). The handle stays open
// until the process ends. Fails with std::system_error when the lock cannot be
// made. `data_root` holds the `locks` folder where lock files are used.
std::optional<long> acquire_instance_lock(std::string_view name,
                                          const std::filesystem::path& data_root);

#ifndef _WIN32
// `name` with every character that is not a letter or digit replaced by "-",
// followed by ".lock".
std::string lock_file_name(std::string_view name);
#endif

}  // namespace quellmar::platform
