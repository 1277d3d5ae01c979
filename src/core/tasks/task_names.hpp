// The scheduled tasks that belong to this program. Only these names can be
// listed or deleted, so a request can never touch a stranger's task.
#pragma once

#include <array>
#include <string_view>

// CLIENT_TASK_NAME: the client check records its runs under the task's name.
#include "core/watches/task_runs.hpp"

namespace quellmar::core {

inline constexpr std::string_view BOUNDARY_TASK_NAME = "TidolinExplorer-Fahrplangrenze";
inline constexpr std::string_view DAILY_ARCHIVE_TASK_NAME = "TidolinExplorer-Tagesarchiv";
// The client task's earlier name; removed whenever the client task is installed.
inline constexpr std::array<std::string_view, 1> LEGACY_CLIENT_TASK_NAMES{"TidolinExplorer-Pruefung"};

// Every known name in the order a listing shows them.
inline constexpr std::array<std::string_view, 4> KNOWN_TASK_NAMES{
    CLIENT_TASK_NAME, BOUNDARY_TASK_NAME, DAILY_ARCHIVE_TASK_NAME, LEGACY_CLIENT_TASK_NAMES[0]};

bool is_known_task_name(std::string_view name);
bool is_legacy_task_name(std::string_view name);

}  // namespace quellmar::core
