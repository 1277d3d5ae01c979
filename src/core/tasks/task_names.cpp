// Membership tests for the fixed task names.
#include "core/tasks/task_names.hpp"

#include <algorithm>

namespace quellmar::core {

bool is_known_task_name(std::string_view name) {
    // Exact, case-sensitive comparison; a name that differs only in letter case is not known.
    return std::find(KNOWN_TASK_NAMES.begin(), KNOWN_TASK_NAMES.end(), name) != KNOWN_TASK_NAMES.end();
}

bool is_legacy_task_name(std::string_view name) {
    // Only the earlier client name counts as legacy, so current names always give false.
    return std::find(LEGACY_CLIENT_TASK_NAMES.begin(), LEGACY_CLIENT_TASK_NAMES.end(), name) !=
           LEGACY_CLIENT_TASK_NAMES.end();
}

}  // namespace quellmar::core
