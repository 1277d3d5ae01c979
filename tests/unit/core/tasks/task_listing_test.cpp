// Listing the program's tasks: which names are queried and in what order,
// how a definition becomes an entry, the run-time query, and what is left
// out or fails.
#include "core/tasks/task_listing.hpp"

#include <gtest/gtest.h>

#include "core/tasks/task_names.hpp"
#include "fake_task_runner.hpp"

namespace quellmar::core {
namespace {

using namespace std::chrono_literals;
using testing::exited;
using testing::FakeTaskRunner;
using testing::is_powershell;
using testing::timed_out;
using Argv = std::vector<std::string>;
using Json = nlohmann::ordered_json;

// Wraps a body in a Task root with an XML declaration. The declared encoding does not change with
// the bytes actually sent, so the parser must not depend on it.
std::string task_xml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>"
           "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">" +
           body + "</Task>";
}

// Little-endian UTF-16 with mark, as schtasks.exe writes it (ASCII input only).
std::string utf16le(const std::string& ascii) {
    // Starts with the UTF-16 little-endian byte-order mark, then appends each ASCII byte followed
    // by a zero byte.
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) bytes += std::string{c, '\0'};
    return bytes;
}

// A client definition with a 10-minute repetition, a start boundary, StartWhenAvailable and a
// quoted command plus arguments. It is sent both as UTF-16 and as plain bytes, and both forms are
// read.
const std::string CLIENT_DEFINITION = task_xml(
    "<Triggers><TimeTrigger><Repetition><Interval>PT10M</Interval></Repetition>"
    "<StartBoundary>2025-06-01T14:08:00</StartBoundary></TimeTrigger></Triggers>"
    "<Settings><StartWhenAvailable>true</StartWhenAvailable></Settings>"
    "<Actions><Exec><Command>\"C:\\Program Files\\Quellmar\\quellmar.exe\"</Command>"
    "<Arguments>--client-check</Arguments></Exec></Actions>");

// The definition query the listing runs for one name.
Argv query_of(const std::string& name) { return {"schtasks.exe", "/Query", "/TN", name, "/XML"}; }

// Names of the schtasks.exe queries only, in call order, skipping the PowerShell run-time calls.
std::vector<std::string> queried_names(const FakeTaskRunner& runner) {
    std::vector<std::string> names;
    for (const auto& call : runner.calls) {
        if (!is_powershell(call.argv)) names.push_back(call.argv[3]);
    }
    return names;
}

// With tools marked non-Windows, both calls return empty without starting any child.
TEST(TaskListing, OutsideWindowsIsEmptyWithoutStartingAnything) {
    FakeTaskRunner runner;
    EXPECT_TRUE(list_project_tasks(std::nullopt, true, runner.tools(false)).empty());
    EXPECT_TRUE(windows_task_runtime_info(CLIENT_TASK_NAME, runner.tools(false)).empty());
    EXPECT_TRUE(runner.calls.empty());

    // On a non-Windows host the default arguments choose the real platform and still return empty,
    // since no child is started.
    if (!running_on_windows()) {
        // The real runner and the real platform decision: no schtasks.exe needed.
        EXPECT_TRUE(list_project_tasks().empty());
        EXPECT_EQ(windows_task_runtime_info(CLIENT_TASK_NAME), Json::object());
    }
}

// nullopt means the known names: client, boundary, daily archive, then the legacy client name.
// Each is queried with a 20-second time-out. A query that fails with exit 1 is left out and does
// not raise an error.
TEST(TaskListing, QueriesAllKnownNamesInOrderAndLeavesMissingTasksOut) {
    FakeTaskRunner runner;
    runner.respond = [](const Argv&) { return exited(1, "", "FEHLER: Das System kann die Datei nicht finden."); };
    EXPECT_TRUE(list_project_tasks(std::nullopt, true, runner.tools()).empty());
    ASSERT_EQ(runner.calls.size(), 4u);
    const Argv expected_names[] = {query_of("TidolinReservierer-Pruefung"), query_of("TidolinExplorer-Fahrplangrenze"),
                                   query_of("TidolinExplorer-Tagesarchiv"), query_of("TidolinExplorer-Pruefung")};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(runner.calls[i].argv, expected_names[i]);
        EXPECT_EQ(runner.calls[i].timeout, 20s);
    }
}

// Duplicates are dropped, keeping each name's first position: B, A, B, C, A becomes B, A, C.
// Entries follow the same order.
TEST(TaskListing, RepeatedNamesAreQueriedOnceInFirstPlace) {
    FakeTaskRunner runner;
    runner.respond = [](const Argv& argv) {
        return is_powershell(argv) ? exited(0, "{}") : exited(0, utf16le(task_xml("")));
    };
    const std::vector<TaskEntry> entries =
        list_project_tasks(std::vector<std::string>{"B", "A", "B", "C", "A"}, false, runner.tools());
    EXPECT_EQ(queried_names(runner), (std::vector<std::string>{"B", "A", "C"}));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "B");
    EXPECT_EQ(entries[2].name, "C");

    FakeTaskRunner none;
    // An empty list, unlike nullopt, queries nothing.
    EXPECT_TRUE(list_project_tasks(std::vector<std::string>{}, true, none.tools()).empty());
    EXPECT_TRUE(none.calls.empty());
}

// Two of the four known names answer, and the entries keep query order. The legacy name is flagged
// legacy. Without trigger data the trigger reads "Nach Aufgabenplan". Both entries get the same
// run-time fields from the PowerShell JSON.
TEST(TaskListing, EntryCarriesDefinitionAndRunTimeInformation) {
    FakeTaskRunner runner;
    runner.respond = [](const Argv& argv) {
        if (is_powershell(argv)) {
            return exited(0, R"({"LastRunTime":"2025-06-01T14:18:00","NextRunTime":"2025-06-01T14:28:00","LastTaskResult":267011})"
                             "\r\n");
        }
        return argv[3] == "TidolinExplorer-Pruefung" ? exited(0, utf16le(task_xml("<Settings><Enabled>false</Enabled></Settings>")))
                                                      : argv[3] == "TidolinReservierer-Pruefung" ? exited(0, utf16le(CLIENT_DEFINITION))
                                                                                                : exited(1);
    };
    const std::vector<TaskEntry> entries = list_project_tasks(std::nullopt, true, runner.tools());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].to_json().dump(),
              R"({"name":"TidolinReservierer-Pruefung","legacy":false,"enabled":true,)"
              R"("action":"\"C:\\Program Files\\Quellmar\\quellmar.exe\" --client-check","trigger":"Wiederholung PT10M",)"
              R"("start":"2025-06-01T14:08:00","last_run":"2025-06-01T14:18:00","next_run":"2025-06-01T14:28:00",)"
              R"("last_result":267011,"start_when_available":true})");
    EXPECT_EQ(entries[1].to_json().dump(),
              R"({"name":"TidolinExplorer-Pruefung","legacy":true,"enabled":false,"action":"",)"
              R"("trigger":"Nach Aufgabenplan","start":"","last_run":"2025-06-01T14:18:00",)"
              R"("next_run":"2025-06-01T14:28:00","last_result":267011,"start_when_available":false})");

    // The second call is the client's run-time query, so each found task's PowerShell step runs
    // right after its definition query.
    const Argv runtime_call = runner.calls[1].argv;
    EXPECT_EQ(runtime_call,
              (Argv{"powershell.exe", "-NoProfile", "-NonInteractive", "-Command",
                    "$i=Get-ScheduledTaskInfo -TaskName 'TidolinReservierer-Pruefung' -ErrorAction Stop;"
                    "[pscustomobject]@{LastRunTime=$i.LastRunTime.ToString('s');NextRunTime=$i.NextRunTime.ToString('s');"
                    "LastTaskResult=$i.LastTaskResult}|ConvertTo-Json -Compress"}));
    EXPECT_EQ(runner.calls[1].timeout, 20s);
}

// Without run-time information no PowerShell child starts, the run-time fields stay empty, and a
// definition given as plain bytes is still read.
TEST(TaskListing, WithoutRunTimeInformationNoPowerShellRuns) {
    FakeTaskRunner runner;
    runner.respond = [](const Argv&) { return exited(0, CLIENT_DEFINITION); };
    const std::vector<TaskEntry> entries =
        list_project_tasks(std::vector<std::string>{std::string(CLIENT_TASK_NAME)}, false, runner.tools());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].last_run, "");
    EXPECT_EQ(entries[0].next_run, "");
    EXPECT_EQ(entries[0].last_result, "");
    EXPECT_EQ(runner.argvs(), (std::vector<Argv>{query_of(std::string(CLIENT_TASK_NAME))}));
}

// Enabled is false only for a case-insensitive "false"; "", "nein" and an empty element leave it
// true. StartWhenAvailable is true only for a case-insensitive "true". A non-empty Interval wins
// over DaysInterval in either order. The action joins the non-empty Command and Arguments with a
// space, and namespace prefixes are ignored.
TEST(TaskListing, EntryFieldsFollowTheDefinition) {
    const struct {
        std::string body;
        bool enabled;
        std::string action;
        std::string trigger;
        bool start_when_available;
    } cases[] = {
        {"", true, "", "Nach Aufgabenplan", false},
        {"<Enabled>False</Enabled>", false, "", "Nach Aufgabenplan", false},
        {"<Enabled>FALSE</Enabled><StartWhenAvailable>TRUE</StartWhenAvailable>", false, "", "Nach Aufgabenplan", true},
        {"<Enabled></Enabled><StartWhenAvailable>ja</StartWhenAvailable>", true, "", "Nach Aufgabenplan", false},
        {"<Enabled>nein</Enabled><StartWhenAvailable/>", true, "", "Nach Aufgabenplan", false},
        {"<DaysInterval>1</DaysInterval>", true, "", "Alle 1 Tag(e)", false},
        {"<Interval></Interval><DaysInterval>2</DaysInterval>", true, "", "Alle 2 Tag(e)", false},
        {"<DaysInterval>1</DaysInterval><Interval>PT1H</Interval>", true, "", "Wiederholung PT1H", false},
        {"<Command>a.exe</Command>", true, "a.exe", "Nach Aufgabenplan", false},
        {"<Arguments>--x</Arguments>", true, "--x", "Nach Aufgabenplan", false},
        {"<Command>a.exe</Command><Arguments></Arguments>", true, "a.exe", "Nach Aufgabenplan", false},
        // The first element in document order wins, however deep.
        {"<A><B><Command>erst</Command></B></A><Command>dann</Command>", true, "erst", "Nach Aufgabenplan", false},
        {"<t:Exec xmlns:t='urn:t'><t:Command>p.exe</t:Command><t:Arguments>-a b</t:Arguments></t:Exec>", true,
         "p.exe -a b", "Nach Aufgabenplan", false},
    };
    for (const auto& c : cases) {
        const std::optional<TaskDefinition> definition = read_task_definition(task_xml(c.body));
        ASSERT_TRUE(definition) << c.body;
        // Built with an empty run-time object, so only the definition shapes these fields.
        const TaskEntry entry = task_entry("X", *definition, Json::object());
        EXPECT_EQ(entry.enabled, c.enabled) << c.body;
        EXPECT_EQ(entry.action, c.action) << c.body;
        EXPECT_EQ(entry.trigger, c.trigger) << c.body;
        EXPECT_EQ(entry.start_when_available, c.start_when_available) << c.body;
    }
}

// Trailing bytes after valid UTF-16, plain text, and an unclosed root each make the task be left
// out. Its run-time query is skipped, so only one call is made.
TEST(TaskListing, UnreadableDefinitionsAreLeftOutWithoutRunTimeQuery) {
    for (const std::string& output : {utf16le(task_xml("")) + "x", std::string("kein XML"), utf16le("<Task>")}) {
        FakeTaskRunner runner;
        runner.respond = [&](const Argv&) { return exited(0, output); };
        EXPECT_TRUE(list_project_tasks(std::vector<std::string>{"A"}, true, runner.tools()).empty());
        EXPECT_EQ(runner.calls.size(), 1u);
    }
}

// Run-time data is kept only when the child exits with 0 and prints a JSON object. A nonzero exit,
// an array, a string, non-JSON and empty output all give an empty object.
TEST(TaskListing, RunTimeInformationIsAnObjectOrEmpty) {
    const struct {
        platform::ProcessResult result;
        Json expected;
    } cases[] = {
        {exited(0, R"({"LastRunTime":"2025-06-01T14:18:00","NextRunTime":"","LastTaskResult":0})"),
         Json{{"LastRunTime", "2025-06-01T14:18:00"}, {"NextRunTime", ""}, {"LastTaskResult", 0}}},
        {exited(1, R"({"LastTaskResult":0})", "Get-ScheduledTaskInfo : Keine Aufgabe"), Json::object()},
        {exited(0, "[1,2]"), Json::object()},
        {exited(0, "\"text\""), Json::object()},
        {exited(0, "kein JSON"), Json::object()},
        {exited(0, ""), Json::object()},
    };
    for (const auto& c : cases) {
        FakeTaskRunner runner;
        runner.respond = [&](const Argv&) { return c.result; };
        EXPECT_EQ(windows_task_runtime_info("Name mit ' Quote", runner.tools()), c.expected) << c.result.output;
        ASSERT_EQ(runner.calls.size(), 1u);
        // The quote in the name is doubled inside PowerShell's single-quoted -TaskName argument.
        EXPECT_NE(runner.calls[0].argv.back().find("-TaskName 'Name mit '' Quote'"), std::string::npos);
    }
}

// A time-out in either the definition query or the run-time query propagates and ends the whole
// listing.
TEST(TaskListing, TimeOutOfEitherQueryFailsTheWholeListing) {
    FakeTaskRunner definition_hangs;
    definition_hangs.respond = [](const Argv&) { return timed_out(); };
    EXPECT_THROW(list_project_tasks(std::nullopt, true, definition_hangs.tools()), TaskToolTimeout);

    FakeTaskRunner runtime_hangs;
    runtime_hangs.respond = [](const Argv& argv) {
        return is_powershell(argv) ? timed_out() : exited(0, CLIENT_DEFINITION);
    };
    EXPECT_THROW(list_project_tasks(std::nullopt, true, runtime_hangs.tools()), TaskToolTimeout);
    // The client's definition was read and its run-time query timed out, so no later name was
    // queried.
    EXPECT_EQ(runtime_hangs.calls.size(), 2u);
}

}  // namespace
}  // namespace quellmar::core
