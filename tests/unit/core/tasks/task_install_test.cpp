// Creating, tuning and deleting tasks: the exact children started, their
// time-outs, the error texts of failed tools, time-outs, and the behaviour
// where schtasks.exe does not exist.
#include "core/tasks/task_install.hpp"

#include <gtest/gtest.h>

#include <system_error>

#include "core/tasks/task_names.hpp"
#include "fake_task_runner.hpp"
#include "frame/errors.hpp"

namespace quellmar::core {
namespace {

using namespace std::chrono_literals;
using testing::exited;
using testing::FAKE_CLIENT_ACTION;
using testing::FAKE_EXECUTABLE;
using testing::FakeTaskRunner;
using testing::is_powershell;
using testing::timed_out;
using Argv = std::vector<std::string>;

// The PowerShell step that turns StartWhenAvailable on and WakeToRun off for the client task.
// -ErrorAction Stop makes a missing task fail the child.
const std::string CATCH_UP_SCRIPT =
    "$task=Get-ScheduledTask -TaskName 'TidolinReservierer-Pruefung' -ErrorAction Stop;"
    "$task.Settings.StartWhenAvailable=$true;$task.Settings.WakeToRun=$false;"
    "Set-ScheduledTask -InputObject $task -ErrorAction Stop|Out-Null";

// The creation command for a 60-minute interval, built with the runner's executable path.
const Argv CLIENT_CREATE_60{"schtasks.exe", "/Create", "/TN", "TidolinReservierer-Pruefung", "/TR",
                            FAKE_CLIENT_ACTION, "/SC", "MINUTE", "/MO", "60", "/RL", "LIMITED", "/F"};
// Deletion of the older task name, which a client install runs as its last step.
const Argv LEGACY_DELETE{"schtasks.exe", "/Delete", "/TN", "TidolinExplorer-Pruefung", "/F"};

// Returns what() of any std::exception, or a marker text when nothing was thrown, so a missing
// failure shows up in the comparison.
template <typename Operation>
std::string failure_message(Operation operation) {
    try {
        operation();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(kein Fehler)";
}

// The order is create, then catch-up, then deleting the legacy task. The result is the creation
// output with leading blanks and trailing CR LF trimmed. The delete fails with exit 1, yet the
// install still succeeds.
TEST(TaskInstall, ClientTaskIsCreatedMadeToCatchUpAndReplacesTheLegacyTask) {
    FakeTaskRunner runner;
    runner.respond = [](const Argv& argv) {
        if (argv[1] == "/Create") return exited(0, "  ERFOLGREICH: Die geplante Aufgabe wurde erstellt.\r\n");
        if (argv[1] == "/Delete") return exited(1, "", "FEHLER: Das System kann die Datei nicht finden.");
        return exited(0);
    };
    EXPECT_EQ(install_client_watch_task(60, runner.tools()), "ERFOLGREICH: Die geplante Aufgabe wurde erstellt.");
    ASSERT_EQ(runner.calls.size(), 3u);
    EXPECT_EQ(runner.calls[0].argv, CLIENT_CREATE_60);
    // Creation and PowerShell get 30 seconds; the delete gets 20.
    EXPECT_EQ(runner.calls[0].timeout, 30s);
    EXPECT_EQ(runner.calls[1].argv, (Argv{"powershell.exe", "-NoProfile", "-NonInteractive", "-Command", CATCH_UP_SCRIPT}));
    EXPECT_EQ(runner.calls[1].timeout, 30s);
    EXPECT_EQ(runner.calls[2].argv, LEGACY_DELETE);
    EXPECT_EQ(runner.calls[2].timeout, 20s);
}

// Off Windows only the PowerShell step is dropped; creation and the legacy delete still run.
TEST(TaskInstall, ClientTaskOutsideWindowsSkipsOnlyTheCatchUp) {
    FakeTaskRunner runner;
    install_client_watch_task(60, runner.tools(false));
    EXPECT_EQ(runner.argvs(), (std::vector<Argv>{CLIENT_CREATE_60, LEGACY_DELETE}));
}

// The interval is checked before the executable is requested. That lambda throws, so asking for it
// would change the message. The same holds for the archive's invalid time.
TEST(TaskInstall, RefusedIntervalStartsNothingAndNeedsNoExecutable) {
    FakeTaskRunner runner;
    TaskTools tools = runner.tools();
    tools.executable = []() -> std::filesystem::path { throw std::runtime_error("nicht gefragt"); };
    EXPECT_EQ(failure_message([&] { install_client_watch_task(45, tools); }),
              "Das Prüfintervall ist nicht freigegeben.");
    EXPECT_THROW(install_daily_archive_task("25:00", tools), ValidationError);
    EXPECT_TRUE(runner.calls.empty());
}

// The thrown text is the trimmed error output if there is any, else the trimmed standard output,
// else a fixed fallback. code() carries the child's exit code. In the first case "ausgabe" is
// ignored because error output exists.
TEST(TaskInstall, FailedCreationReportsTheToolsOwnTextElseTheFallback) {
    const struct {
        std::string output;
        std::string error_output;
        std::string expected;
    } cases[] = {
        {"ausgabe", " FEHLER: Zugriff verweigert.\r\n", "FEHLER: Zugriff verweigert."},
        {"\tnur Ausgabe \n", "", "nur Ausgabe"},
        {"", "", "Aufgabenanlage fehlgeschlagen."},
    };
    for (const auto& c : cases) {
        FakeTaskRunner runner;
        runner.respond = [&](const Argv&) { return exited(1, c.output, c.error_output); };
        try {
            install_client_watch_task(30, runner.tools());
            ADD_FAILURE() << c.expected;
        } catch (const TaskToolFailure& error) {
            EXPECT_EQ(error.what(), c.expected);
            EXPECT_EQ(error.code(), 1);
        }
        EXPECT_EQ(runner.calls.size(), 1u) << "nothing runs after a failed creation";
    }
}

// An exit code of 2 with no output at all shows each installer's own fallback text.
TEST(TaskInstall, EachCreationHasItsOwnFallbackText) {
    const struct {
        std::function<void(const TaskTools&)> install;
        std::string expected;
    } cases[] = {
        {[](const TaskTools& tools) { install_client_watch_task(10, tools); }, "Aufgabenanlage fehlgeschlagen."},
        {[](const TaskTools& tools) { install_boundary_task(tools); }, "Grenzprüfung konnte nicht angelegt werden."},
        {[](const TaskTools& tools) { install_daily_archive_task("23:55", tools); },
         "Tagesarchiv-Aufgabe konnte nicht angelegt werden."},
    };
    for (const auto& c : cases) {
        FakeTaskRunner runner;
        runner.respond = [](const Argv&) { return exited(2); };
        const TaskTools tools = runner.tools();
        EXPECT_EQ(failure_message([&] { c.install(tools); }), c.expected);
    }
}

// The created task stays created, but the failed PowerShell step fails the install. Only two calls
// run, so the legacy delete is skipped.
TEST(TaskInstall, FailedCatchUpFailsTheInstallAfterTheTaskWasCreated) {
    FakeTaskRunner runner;
    runner.respond = [](const Argv& argv) { return is_powershell(argv) ? exited(1) : exited(0, "ok"); };
    EXPECT_EQ(failure_message([&] { install_client_watch_task(60, runner.tools()); }),
              "Nachholprüfung konnte nicht aktiviert werden.");
    ASSERT_EQ(runner.calls.size(), 2u);
    EXPECT_EQ(runner.calls[0].argv, CLIENT_CREATE_60);
}

// A time-out throws with a message naming the tool and the 30-second limit, and no further child
// starts.
TEST(TaskInstall, TimedOutToolFailsAndStopsTheOperation) {
    FakeTaskRunner runner;
    runner.respond = [](const Argv&) { return timed_out(); };
    EXPECT_EQ(failure_message([&] { install_client_watch_task(60, runner.tools()); }),
              "Das Programm schtasks.exe hat nicht innerhalb von 30 Sekunden geantwortet.");
    EXPECT_EQ(runner.calls.size(), 1u);

    FakeTaskRunner catch_up_hangs;
    catch_up_hangs.respond = [](const Argv& argv) { return is_powershell(argv) ? timed_out() : exited(0); };
    EXPECT_THROW(install_client_watch_task(60, catch_up_hangs.tools()), TaskToolTimeout);
    // Reuses the runner whose every call times out, to show that delete also throws instead of
    // reporting a missing task.
    EXPECT_THROW(delete_project_task(CLIENT_TASK_NAME, true, runner.tools()), TaskToolTimeout);
}

// Each of these installs starts only its creation child: no catch-up and no legacy delete. Their
// output is trimmed of CR LF at both ends.
TEST(TaskInstall, BoundaryAndDailyArchiveRunOnlyTheirCreation) {
    FakeTaskRunner runner;
    runner.respond = [](const Argv&) { return exited(0, "\r\nERFOLGREICH\r\n"); };
    EXPECT_EQ(install_boundary_task(runner.tools()), "ERFOLGREICH");
    EXPECT_EQ(install_daily_archive_task(" 9:05 ", runner.tools()), "ERFOLGREICH");
    ASSERT_EQ(runner.calls.size(), 2u);
    EXPECT_EQ(runner.calls[0].argv[3], "TidolinExplorer-Fahrplangrenze");
    EXPECT_EQ(runner.calls[0].argv[5], "\"" + FAKE_EXECUTABLE + "\" --boundary-check");
    EXPECT_EQ(runner.calls[0].timeout, 30s);
    EXPECT_EQ(runner.calls[1].argv, build_daily_archive_task_command(FAKE_EXECUTABLE, " 9:05 "));
    EXPECT_EQ(runner.calls[1].timeout, 30s);
}

// Each single quote in the name is doubled so the name stays inside PowerShell's single-quoted
// string.
TEST(TaskInstall, CatchUpDoublesQuotesInTheTaskNameAndIsSkippedOutsideWindows) {
    FakeTaskRunner runner;
    enable_task_catch_up("O'Brien's", runner.tools());
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].argv.back(),
              "$task=Get-ScheduledTask -TaskName 'O''Brien''s' -ErrorAction Stop;"
              "$task.Settings.StartWhenAvailable=$true;$task.Settings.WakeToRun=$false;"
              "Set-ScheduledTask -InputObject $task -ErrorAction Stop|Out-Null");

    FakeTaskRunner elsewhere;
    elsewhere.respond = [](const Argv&) { return exited(1); };
    // The respond would fail, but off Windows no child starts at all.
    enable_task_catch_up(CLIENT_TASK_NAME, elsewhere.tools(false));
    EXPECT_TRUE(elsewhere.calls.empty());
}

// Names are checked against the known list before any child starts. The match is case-sensitive,
// so the lower-case spelling of a real name is refused, as is the empty name.
TEST(TaskInstall, DeleteAcceptsOnlyKnownNames) {
    FakeTaskRunner runner;
    for (const char* name : {"Fremde Aufgabe", "", "tidolinreservierer-pruefung"}) {
        EXPECT_EQ(failure_message([&] { delete_project_task(name, true, runner.tools()); }),
                  "Diese Windows-Aufgabe gehört nicht zum Tidolin-Projekt.")
            << name;
    }
    EXPECT_TRUE(runner.calls.empty());
}

// For each known name, a successful delete returns true after one /Delete child with a 20-second
// time-out.
TEST(TaskInstall, DeleteReportsSuccessAndToleratesMissingTasksOnRequest) {
    for (const std::string_view name : KNOWN_TASK_NAMES) {
        FakeTaskRunner runner;
        EXPECT_TRUE(delete_project_task(name, false, runner.tools()));
        ASSERT_EQ(runner.calls.size(), 1u);
        EXPECT_EQ(runner.calls[0].argv, (Argv{"schtasks.exe", "/Delete", "/TN", std::string(name), "/F"}));
        EXPECT_EQ(runner.calls[0].timeout, 20s);
    }

    FakeTaskRunner missing;
    missing.respond = [](const Argv&) { return exited(1, "", "FEHLER: Die Aufgabe ist nicht vorhanden.\r\n"); };
    // With the tolerance flag set, a failed delete returns false. Without it, the trimmed error
    // text is thrown.
    EXPECT_FALSE(delete_project_task(CLIENT_TASK_NAME, true, missing.tools()));
    EXPECT_EQ(failure_message([&] { delete_project_task(CLIENT_TASK_NAME, false, missing.tools()); }),
              "FEHLER: Die Aufgabe ist nicht vorhanden.");

    FakeTaskRunner silent;
    silent.respond = [](const Argv&) { return exited(1); };
    // A failure with no output falls back to a fixed deletion text.
    EXPECT_EQ(failure_message([&] { delete_project_task(BOUNDARY_TASK_NAME, false, silent.tools()); }),
              "Löschen fehlgeschlagen.");
}

// Only off Windows does the default runner try to start the missing tool. Each operation then
// throws a system_error with no_such_file_or_directory whose text names schtasks.exe.
TEST(TaskInstall, WithoutSchtasksInstallAndDeleteFailWithTheSystemsStartError) {
    if (running_on_windows()) GTEST_SKIP() << "schtasks.exe exists here";
    const TaskTools tools;  // the real runner
    EXPECT_FALSE(tools.windows);
    for (const auto& operation : std::vector<std::function<void()>>{
             [&] { install_client_watch_task(60, tools); },
             [&] { delete_project_task(CLIENT_TASK_NAME, true, tools); },
             [&] { install_boundary_task(tools); },
         }) {
        try {
            operation();
            ADD_FAILURE() << "schtasks.exe started";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
            EXPECT_NE(std::string(error.what()).find("schtasks.exe"), std::string::npos) << error.what();
        }
    }
}

// A nonzero flag value is returned only for true; false gives zero.
TEST(TaskProcess, NoWindowFlagOnlyOnWindows) {
    EXPECT_EQ(task_process_creation_flags(true), 0x08000000UL);
    EXPECT_EQ(task_process_creation_flags(false), 0UL);
}

}  // namespace
}  // namespace quellmar::core
