// The two PowerShell scripts that reach task settings schtasks.exe cannot:
// catch-up of missed starts and the run-time information of a task.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quellmar::core {

// The text for a single-quoted PowerShell string: every ' becomes ''.
std::string powershell_single_quoted(std::string_view text);

std::string catch_up_script(std::string_view task_name);
std::string runtime_info_script(std::string_view task_name);

// powershell.exe without profile or prompts, running the script.
std::vector<std::string> powershell_command(const std::string& script);

}  // namespace quellmar::core
