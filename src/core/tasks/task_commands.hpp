// The schtasks.exe command lines that create the program's scheduled tasks.
// Each action starts this very executable with the task's option.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/vocabulary/clock_values.hpp"

namespace quellmar::core {

inline constexpr std::string_view CLIENT_CHECK_OPTION = "--client-check";
inline constexpr std::string_view BOUNDARY_CHECK_OPTION = "--boundary-check";
inline constexpr std::string_view DAILY_ARCHIVE_OPTION = "--daily-archive";
inline constexpr std::string_view DEFAULT_DAILY_ARCHIVE_START = "23:55";

// The checks the builders start with; the install operations run them before
// asking for the executable. ValidationError with the user's sentence.
void require_allowed_task_interval(long long interval_minutes);
void require_daily_archive_start(std::string_view start_time);

// The quoted action: the executable (the running one when none is given) and the option.
std::string task_action(std::string_view option, const std::optional<std::filesystem::path>& executable = std::nullopt);

// `now` is the local wall-clock time to start from (the current one when none is given).
std::vector<std::string> build_client_task_command(long long interval_minutes,
                                                   const std::optional<std::filesystem::path>& executable = std::nullopt,
                                                   const std::optional<ClockTime>& now = std::nullopt);

std::vector<std::string> build_boundary_task_command(
    const std::optional<std::filesystem::path>& executable = std::nullopt,
    const std::optional<ClockTime>& now = std::nullopt);

// The start time is checked as a clock value and then passed on exactly as given.
std::vector<std::string> build_daily_archive_task_command(
    const std::optional<std::filesystem::path>& executable = std::nullopt,
    std::string_view start_time = DEFAULT_DAILY_ARCHIVE_START);

}  // namespace quellmar::core
