// Lets only one interactive instance run per user: a named lock whose
// handles live until the process ends.
#pragma once

#include <optional>
#include <string_view>

namespace quellmar::frame {

// A handle number when the lock was taken, nothing when another holder
// (in this or another process) has it. Fails with the system's error when the
// lock file cannot be made.
std::optional<long> acquire_single_instance(std::string_view name);

}  // namespace quellmar::frame
