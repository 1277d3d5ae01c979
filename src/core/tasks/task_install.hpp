// Creating, tuning and deleting the program's scheduled tasks through
// schtasks.exe and PowerShell. All children run through TaskTools.
#pragma once

#include <string>
#include <string_view>

#include "core/tasks/task_commands.hpp"
#include "core/tasks/task_process.hpp"

namespace quellmar::core {

// Creates (or replaces) the client task, turns on catch-up and removes the
// task under its earlier name. Returns schtasks.exe's output, trimmed.
std::string install_client_watch_task(long long interval_minutes, const TaskTools& tools = {});

// Lets Windows run a missed start as soon as possible, never waking the
// computer for it. Does nothing outside Windows.
void enable_task_catch_up(std::string_view task_name, const TaskTools& tools = {});

// Only known names; true when schtasks.exe reported success. With
// missing_ok a failed deletion gives false instead of an error.
bool delete_project_task(std::string_view task_name, bool missing_ok = false, const TaskTools& tools = {});

std::string install_boundary_task(const TaskTools& tools = {});
std::string install_daily_archive_task(std::string_view start_time = DEFAULT_DAILY_ARCHIVE_START,
                                       const TaskTools& tools = {});

}  // namespace quellmar::core
