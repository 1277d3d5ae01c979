// What the Task Scheduler holds under the program's task names: each task's
// definition read back from schtasks.exe and, if wanted, its last and next run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/tasks/task_process.hpp"

namespace quellmar::core {

struct TaskEntry {
    std::string name;
    bool legacy = false;
    bool enabled = true;
    std::string action;
    std::string trigger;
    std::string start;
    // Taken from the run-time information as they come; the empty text without it.
    nlohmann::ordered_json last_run = "";
    nlohmann::ordered_json next_run = "";
    nlohmann::ordered_json last_result = "";
    bool start_when_available = false;

    // The object the web answers carry, members in this order.
    nlohmann::ordered_json to_json() const;
};

// The texts of a task definition that the listing shows; each is missing
// when its element is missing or has no text.
struct TaskDefinition {
    std::optional<std::string> command;
    std::optional<std::string> arguments;
    std::optional<std::string> enabled;
    std::optional<std::string> interval;
    std::optional<std::string> days_interval;
    std::optional<std::string> start_boundary;
    std::optional<std::string> start_when_available;
};

// None when the text is no XML document with one root element.
std::optional<TaskDefinition> read_task_definition(std::string_view xml_text);

// `runtime` is the run-time information object (possibly empty).
TaskEntry task_entry(std::string_view name, const TaskDefinition& definition, const nlohmann::ordered_json& runtime);

// LastRunTime, NextRunTime and LastTaskResult of a task, or an empty object
// when they cannot be had. Always empty outside Windows.
nlohmann::ordered_json windows_task_runtime_info(std::string_view task_name, const TaskTools& tools = {});

// The existing tasks among `names` (all known names when none are given),
// in that order without repeats. Always empty outside Windows.
std::vector<TaskEntry> list_project_tasks(const std::optional<std::vector<std::string>>& names = std::nullopt,
                                          bool include_runtime = true, const TaskTools& tools = {});

}  // namespace quellmar::core
