// The listing asks the Task Scheduler afresh each time; a task that cannot be
// queried or read is simply not there, but a hanging tool fails the listing.
#include "core/tasks/task_listing.hpp"

#include <algorithm>
#include <chrono>

#include "core/tasks/powershell_scripts.hpp"
#include "core/tasks/task_names.hpp"
#include "core/tasks/task_xml.hpp"
#include "frame/utf8.hpp"

namespace quellmar::core {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds QUERY_TIMEOUT = 20s;
constexpr std::chrono::milliseconds RUNTIME_TIMEOUT = 20s;

// Lowercases only ASCII letters of `text` and compares them with an already lowercase pattern of
// the same length. "False" and "FALSE" match "false"; "falsey" does not.
bool equals_ignoring_case(std::string_view text, std::string_view lower_ascii) {
    return std::equal(text.begin(), text.end(), lower_ascii.begin(), lower_ascii.end(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

// A missing member becomes the empty string, the same value TaskEntry uses when no run-time
// information exists.
nlohmann::ordered_json runtime_member(const nlohmann::ordered_json& runtime, const char* key) {
    const auto found = runtime.find(key);
    return found == runtime.end() ? nlohmann::ordered_json("") : *found;
}

// A repetition interval wins over a day interval; for example, "PT15M" gives "Wiederholung PT15M".
// With neither present, the generic text is used.
std::string trigger_text(const std::optional<std::string>& interval, const std::optional<std::string>& days) {
    if (interval) return "Wiederholung " + *interval;
    if (days) return "Alle " + *days + " Tag(e)";
    return "Nach Aufgabenplan";
}

// Keeps the first occurrence of each name in the given order, so {"b", "a", "b"} gives {"b", "a"}.
// A given but empty list yields no names, not the known ones.
std::vector<std::string> unique_names(const std::optional<std::vector<std::string>>& names) {
    std::vector<std::string> wanted;
    if (names) {
        wanted = *names;
    } else {
        wanted.assign(KNOWN_TASK_NAMES.begin(), KNOWN_TASK_NAMES.end());
    }
    std::vector<std::string> unique;
    for (std::string& name : wanted) {
        if (std::find(unique.begin(), unique.end(), name) == unique.end()) unique.push_back(std::move(name));
    }
    return unique;
}

// More than one top-level element is no XML document.
long root_element_count(const pugi::xml_document& document) {
    long count = 0;
    // Only element nodes count; a declaration, comments or processing instructions at top level do
    // not.
    for (const pugi::xml_node& node : document.children()) count += node.type() == pugi::node_element ? 1 : 0;
    return count;
}

}  // namespace

nlohmann::ordered_json TaskEntry::to_json() const {
    // ordered_json keeps insertion order, which is what fixes the member order of the answer.
    return {{"name", name},
            {"legacy", legacy},
            {"enabled", enabled},
            {"action", action},
            {"trigger", trigger},
            {"start", start},
            {"last_run", last_run},
            {"next_run", next_run},
            {"last_result", last_result},
            {"start_when_available", start_when_available}};
}

std::optional<TaskDefinition> read_task_definition(std::string_view xml_text) {
    pugi::xml_document document;
    // Blank texts count as texts, and the declaration's encoding is ignored.
    const pugi::xml_parse_result parsed = document.load_buffer(
        xml_text.data(), xml_text.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    // A parse error, or a document with no root element or several, yields none.
    if (!parsed || root_element_count(document) != 1) return std::nullopt;
    const pugi::xml_node root = document.document_element();
    // Each element is looked up by local name anywhere under the root, and the first match in
    // document order wins.
    const auto text_of = [&](std::string_view local_name) { return xml_element_text(xml_local(root, local_name)); };
    // With whitespace text kept, an element holding only blanks, such as <Arguments> </Arguments>,
    // gives " " rather than none.
    return TaskDefinition{text_of("Command"),      text_of("Arguments"),     text_of("Enabled"),
                          text_of("Interval"),     text_of("DaysInterval"),  text_of("StartBoundary"),
                          text_of("StartWhenAvailable")};
}

TaskEntry task_entry(std::string_view name, const TaskDefinition& definition, const nlohmann::ordered_json& runtime) {
    TaskEntry entry;
    entry.name = std::string(name);
    entry.legacy = is_legacy_task_name(name);
    // Only an explicit "false", in any case, disables the entry. A missing element or other text
    // such as "0" leaves it enabled.
    entry.enabled = !(definition.enabled && equals_ignoring_case(*definition.enabled, "false"));
    if (definition.command) entry.action = *definition.command;
    // Command and arguments are joined by one space; arguments without a command give no leading
    // space.
    if (definition.arguments) entry.action += (entry.action.empty() ? "" : " ") + *definition.arguments;
    entry.trigger = trigger_text(definition.interval, definition.days_interval);
    entry.start = definition.start_boundary.value_or("");
    // A non-object runtime, such as the empty object's absence or an array, leaves the three
    // fields at the empty text.
    if (runtime.is_object()) {
        entry.last_run = runtime_member(runtime, "LastRunTime");
        entry.next_run = runtime_member(runtime, "NextRunTime");
        entry.last_result = runtime_member(runtime, "LastTaskResult");
    }
    // The reverse rule of `enabled`: only an explicit "true", in any case, turns this on.
    entry.start_when_available =
        definition.start_when_available && equals_ignoring_case(*definition.start_when_available, "true");
    return entry;
}

nlohmann::ordered_json windows_task_runtime_info(std::string_view task_name, const TaskTools& tools) {
    nlohmann::ordered_json empty = nlohmann::ordered_json::object();
    if (!tools.windows) return empty;
    const platform::ProcessResult result =
        run_task_tool(tools, powershell_command(runtime_info_script(task_name)), RUNTIME_TIMEOUT);
    // A failed script, output that does not parse (parse returns a discarded value instead of
    // throwing), or JSON that is not an object all give the empty object.
    if (result.exit_code != 0) return empty;
    nlohmann::ordered_json parsed =
        nlohmann::ordered_json::parse(frame::sanitize_utf8(result.output), nullptr, /*allow_exceptions=*/false);
    return parsed.is_object() ? parsed : empty;
}

std::vector<TaskEntry> list_project_tasks(const std::optional<std::vector<std::string>>& names, bool include_runtime,
                                          const TaskTools& tools) {
    std::vector<TaskEntry> entries;
    if (!tools.windows) return entries;
    // Each name costs one /Query child and, with run-time information, one PowerShell child. A
    // time-out in either throws and ends the whole listing.
    for (const std::string& name : unique_names(names)) {
        const platform::ProcessResult query =
            run_task_tool(tools, {"schtasks.exe", "/Query", "/TN", name, "/XML"}, QUERY_TIMEOUT);
        // Any non-zero exit skips the name, not only the status for a missing task.
        if (query.exit_code != 0) continue;  // no such task
        const std::optional<std::string> text = task_xml_text(query.output);
        // UTF-16 bytes that cannot be decoded and XML that does not parse both drop the task
        // silently.
        if (!text) continue;
        const std::optional<TaskDefinition> definition = read_task_definition(*text);
        if (!definition) continue;
        const nlohmann::ordered_json runtime =
            include_runtime ? windows_task_runtime_info(name, tools) : nlohmann::ordered_json::object();
        entries.push_back(task_entry(name, *definition, runtime));
    }
    return entries;
}

}  // namespace quellmar::core
