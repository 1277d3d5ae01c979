// Command builders. Validation comes first so that a refused interval or time
// never even looks up the executable.
#include "core/tasks/task_commands.hpp"

#include <ctime>

#include <fmt/format.h>

#include "core/tasks/command_line_quoting.hpp"
#include "core/tasks/task_names.hpp"
#include "core/tasks/task_process.hpp"
#include "core/vocabulary/watch_intervals.hpp"
#include "frame/clock.hpp"
#include "frame/errors.hpp"
#include "platform/system_paths.hpp"

namespace quellmar::core {
namespace {

constexpr int DAILY_INTERVAL_MINUTES = 1440;
constexpr int CLIENT_START_DELAY_MINUTES = 5;
constexpr int BOUNDARY_START_DELAY_MINUTES = 15;

// Reads the local wall clock and keeps only hour and minute, so 14:07:59 becomes {14, 7}.
ClockTime current_clock() {
    const frame::LocalTime local = frame::to_local(std::time(nullptr));
    return {local.tm.tm_hour, local.tm.tm_min};
}

// Seconds are already gone in a ClockTime; the result wraps past midnight.
std::string start_clock(const std::optional<ClockTime>& now, int delay_minutes) {
    const ClockTime base = now ? *now : current_clock();
    // Example: a base of 23:50 with a delay of 15 gives 1430 + 15 = 1445 minutes, and 1445 % 1440
    // = 5, so the text is "00:05".
    const int minutes = (base.hour * 60 + base.minute + delay_minutes) % (24 * 60);
    return fmt::format("{:02}:{:02}", minutes / 60, minutes % 60);
}

// The action stays a single argv element, so schtasks.exe receives the whole quoted command line
// as the value of /TR.
std::vector<std::string> create_command(std::string_view name, std::string action) {
    return {"schtasks.exe", "/Create", "/TN", std::string(name), "/TR", std::move(action)};
}

// Each builder appends these last, after its schedule. /RL LIMITED runs the task without elevated
// rights, and /F replaces a task of the same name without asking.
void append_limited_replace(std::vector<std::string>& command) {
    command.insert(command.end(), {"/RL", "LIMITED", "/F"});
}

}  // namespace

void require_allowed_task_interval(long long interval_minutes) {
    if (!is_allowed_watch_interval(interval_minutes)) {
        throw ValidationError("Das Prüfintervall ist nicht freigegeben.");
    }
}

void require_daily_archive_start(std::string_view start_time) {
    if (!clock_parts(start_time)) throw ValidationError("Die Uhrzeit der Tagesarchiv-Aufgabe ist ungültig.");
}

std::string task_action(std::string_view option, const std::optional<std::filesystem::path>& executable) {
    // platform::executable_path() is consulted only when no path is given. The path becomes UTF-8
    // before joining, so the quoted action is one UTF-8 text whatever the platform's path
    // encoding.
    const std::filesystem::path program = executable ? *executable : platform::executable_path();
    return join_command_line({path_utf8(program), std::string(option)});
}

std::vector<std::string> build_client_task_command(long long interval_minutes,
                                                   const std::optional<std::filesystem::path>& executable,
                                                   const std::optional<ClockTime>& now) {
    // Checked here as well, so a direct call with an unlisted interval throws ValidationError
    // before any command is built.
    require_allowed_task_interval(interval_minutes);
    std::vector<std::string> command = create_command(CLIENT_TASK_NAME, task_action(CLIENT_CHECK_OPTION, executable));
    // Only the daily interval gets a start time. Any other allowed interval becomes a minute
    // schedule; for example, 60 gives "/SC MINUTE /MO 60".
    if (interval_minutes == DAILY_INTERVAL_MINUTES) {
        command.insert(command.end(), {"/SC", "DAILY", "/ST", start_clock(now, CLIENT_START_DELAY_MINUTES)});
    } else {
        command.insert(command.end(), {"/SC", "MINUTE", "/MO", std::to_string(interval_minutes)});
    }
    append_limited_replace(command);
    return command;
}

std::vector<std::string> build_boundary_task_command(const std::optional<std::filesystem::path>& executable,
                                                     const std::optional<ClockTime>& now) {
    std::vector<std::string> command =
        create_command(BOUNDARY_TASK_NAME, task_action(BOUNDARY_CHECK_OPTION, executable));
    // Always daily, and it starts 15 minutes after the given or current time.
    command.insert(command.end(), {"/SC", "DAILY", "/ST", start_clock(now, BOUNDARY_START_DELAY_MINUTES)});
    append_limited_replace(command);
    return command;
}

std::vector<std::string> build_daily_archive_task_command(const std::optional<std::filesystem::path>& executable,
                                                          std::string_view start_time) {
    // Invalid text throws before task_action can look up the executable; valid text is then passed
    // to /ST unchanged.
    require_daily_archive_start(start_time);
    std::vector<std::string> command =
        create_command(DAILY_ARCHIVE_TASK_NAME, task_action(DAILY_ARCHIVE_OPTION, executable));
    command.insert(command.end(), {"/SC", "DAILY", "/ST", std::string(start_time)});
    append_limited_replace(command);
    return command;
}

}  // namespace quellmar::core
