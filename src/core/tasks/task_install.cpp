// The writing task operations. Outside Windows they still start schtasks.exe,
// so the caller sees the system's own "cannot start" error.
#include "core/tasks/task_install.hpp"

#include <chrono>

#include "core/tasks/powershell_scripts.hpp"
#include "core/tasks/task_names.hpp"
#include "frame/errors.hpp"

namespace quellmar::core {
namespace {

using namespace std::chrono_literals;

// Each child gets its own limit; run_task_tool turns an overrun into TaskToolTimeout instead of
// returning a result.
constexpr std::chrono::milliseconds CREATE_TIMEOUT = 30s;
constexpr std::chrono::milliseconds CATCH_UP_TIMEOUT = 30s;
constexpr std::chrono::milliseconds DELETE_TIMEOUT = 20s;

// All three creators go through this. A non-zero exit throws TaskToolFailure carrying the tool's
// own text or the fallback, and success returns the trimmed standard output.
std::string run_create(const TaskTools& tools, const std::vector<std::string>& command, const std::string& fallback) {
    const platform::ProcessResult result = run_task_tool(tools, command, CREATE_TIMEOUT);
    require_tool_success(result, fallback);
    return tool_output_text(result);
}

}  // namespace

std::string install_client_watch_task(long long interval_minutes, const TaskTools& tools) {
    // tools.executable() is evaluated as an argument before the builder's own check runs, so only
    // this early check keeps a refused interval from looking up the executable.
    require_allowed_task_interval(interval_minutes);
    const std::vector<std::string> command = build_client_task_command(interval_minutes, tools.executable());
    std::string output = run_create(tools, command, "Aufgabenanlage fehlgeschlagen.");
    // Runs after creation because the script fetches the task by name with -ErrorAction Stop. If
    // it fails, the exception leaves the new task in place, and the old-name cleanup does not run.
    enable_task_catch_up(CLIENT_TASK_NAME, tools);
    // missing_ok makes an absent old task harmless, but a time-out here still throws even though
    // creation already succeeded.
    for (const std::string_view legacy : LEGACY_CLIENT_TASK_NAMES) delete_project_task(legacy, true, tools);
    return output;
}

void enable_task_catch_up(std::string_view task_name, const TaskTools& tools) {
    if (!tools.windows) return;
    const platform::ProcessResult result =
        run_task_tool(tools, powershell_command(catch_up_script(task_name)), CATCH_UP_TIMEOUT);
    require_tool_success(result, "Nachholprüfung konnte nicht aktiviert werden.");
}

bool delete_project_task(std::string_view task_name, bool missing_ok, const TaskTools& tools) {
    // The name is checked before any process starts, so an unknown name throws ValidationError
    // without running schtasks.exe.
    if (!is_known_task_name(task_name)) {
        throw ValidationError("Diese Windows-Aufgabe gehört nicht zum Tidolin-Projekt.");
    }
    const platform::ProcessResult result =
        run_task_tool(tools, {"schtasks.exe", "/Delete", "/TN", std::string(task_name), "/F"}, DELETE_TIMEOUT);
    // With missing_ok, any non-zero exit yields false, not only the one for a missing task. A
    // time-out throws in both modes.
    if (!missing_ok) require_tool_success(result, "Löschen fehlgeschlagen.");
    return result.exit_code == 0;
}

std::string install_boundary_task(const TaskTools& tools) {
    return run_create(tools, build_boundary_task_command(tools.executable()),
                      "Grenzprüfung konnte nicht angelegt werden.");
}

std::string install_daily_archive_task(std::string_view start_time, const TaskTools& tools) {
    // The same early check as for the client task: an invalid time is refused before
    // tools.executable() is called.
    require_daily_archive_start(start_time);
    return run_create(tools, build_daily_archive_task_command(tools.executable(), start_time),
                      "Tagesarchiv-Aufgabe konnte nicht angelegt werden.");
}

}  // namespace quellmar::core
