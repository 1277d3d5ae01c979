// Script texts. The task name is the only variable part and always sits in a
// single-quoted string, where only the quote itself needs escaping.
#include "core/tasks/powershell_scripts.hpp"

namespace quellmar::core {

std::string powershell_single_quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size());
    for (const char c : text) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted;
}

std::string catch_up_script(std::string_view task_name) {
    return "$task=Get-ScheduledTask -TaskName '" + powershell_single_quoted(task_name) +
           "' -ErrorAction Stop;$task.Settings.StartWhenAvailable=$true;$task.Settings.WakeToRun=$false;"
           "Set-ScheduledTask -InputObject $task -ErrorAction Stop|Out-Null";
}

std::string runtime_info_script(std::string_view task_name) {
    return "$i=Get-ScheduledTaskInfo -TaskName '" + powershell_single_quoted(task_name) +
           "' -ErrorAction Stop;[pscustomobject]@{LastRunTime=$i.LastRunTime.ToString('s');"
           "NextRunTime=$i.NextRunTime.ToString('s');LastTaskResult=$i.LastTaskResult}|ConvertTo-Json -Compress";
}

std::vector<std::string> powershell_command(const std::string& script) {
    return {"powershell.exe", "-NoProfile", "-NonInteractive", "-Command", script};
}

}  // namespace quellmar::core
