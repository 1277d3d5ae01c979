// The schtasks.exe command lines: task names, schedules, start clocks that
// wrap past midnight, and the checks that run before anything is built.
#include "core/tasks/task_commands.hpp"

#include <gtest/gtest.h>

#include "fake_task_runner.hpp"
#include "frame/errors.hpp"

namespace quellmar::core {
namespace {

using testing::FAKE_CLIENT_ACTION;
using testing::FAKE_EXECUTABLE;
using Argv = std::vector<std::string>;

// Copies the elements from index to the end; index must not exceed the size.
Argv tail_from(const Argv& command, std::size_t index) { return Argv(command.begin() + index, command.end()); }

// Intervals below a day (10, 60 and 720 minutes) use a MINUTE schedule with /MO. 1440 switches to
// DAILY with a start five minutes after now, carrying across hour and midnight: 14:03 becomes
// 14:08, 9:55 becomes 10:00, 23:57 becomes 00:02.
TEST(TaskCommands, ClientTaskScheduleFollowsTheInterval) {
    struct Case {
        long long interval;
        ClockTime now;
        Argv schedule;
    };
    const Case cases[] = {
        {60, {14, 3}, {"/SC", "MINUTE", "/MO", "60", "/RL", "LIMITED", "/F"}},
        {10, {14, 3}, {"/SC", "MINUTE", "/MO", "10", "/RL", "LIMITED", "/F"}},
        {720, {0, 0}, {"/SC", "MINUTE", "/MO", "720", "/RL", "LIMITED", "/F"}},
        {1440, {14, 3}, {"/SC", "DAILY", "/ST", "14:08", "/RL", "LIMITED", "/F"}},
        {1440, {23, 57}, {"/SC", "DAILY", "/ST", "00:02", "/RL", "LIMITED", "/F"}},
        {1440, {9, 55}, {"/SC", "DAILY", "/ST", "10:00", "/RL", "LIMITED", "/F"}},
    };
    for (const Case& c : cases) {
        const Argv command = build_client_task_command(c.interval, FAKE_EXECUTABLE, c.now);
        // The first six elements are the same for every interval; only the schedule tail differs.
        EXPECT_EQ(Argv(command.begin(), command.begin() + 6),
                  (Argv{"schtasks.exe", "/Create", "/TN", "TidolinReservierer-Pruefung", "/TR", FAKE_CLIENT_ACTION}))
            << c.interval;
        EXPECT_EQ(tail_from(command, 6), c.schedule) << c.interval;
    }
}

TEST(TaskCommands, RefusesIntervalsOutsideTheAllowedOnes) {
    // Refused values include one between the allowed ones (45), zero, a negative, just over a day
    // (1441) and one below the smallest (5).
    for (const long long interval : {45LL, 0LL, -60LL, 1441LL, 5LL}) {
        try {
            build_client_task_command(interval, FAKE_EXECUTABLE, ClockTime{12, 0});
            ADD_FAILURE() << interval;
        } catch (const ValidationError& error) {
            EXPECT_STREQ(error.what(), "Das Prüfintervall ist nicht freigegeben.");
        }
    }
}

// The start is fifteen minutes after now: 14:03 becomes 14:18, 23:50 wraps to 00:05, and 23:44
// gives 23:59, the last value before the wrap.
TEST(TaskCommands, BoundaryTaskStartsFifteenMinutesLaterDaily) {
    const struct {
        ClockTime now;
        std::string start;
    } cases[] = {{{14, 3}, "14:18"}, {{23, 50}, "00:05"}, {{23, 44}, "23:59"}};
    for (const auto& c : cases) {
        EXPECT_EQ(build_boundary_task_command(R"(D:\q.exe)", c.now),
                  (Argv{"schtasks.exe", "/Create", "/TN", "TidolinExplorer-Fahrplangrenze", "/TR",
                        R"(D:\q.exe --boundary-check)", "/SC", "DAILY", "/ST", c.start, "/RL", "LIMITED", "/F"}));
    }
}

// Without a start time 23:55 is used. A given time is passed on verbatim, surrounding blanks and a
// one-digit hour included.
TEST(TaskCommands, DailyArchiveTakesTheStartTimeExactlyAsPassed) {
    const Argv prefix{"schtasks.exe", "/Create", "/TN", "TidolinExplorer-Tagesarchiv", "/TR",
                      "\"" + FAKE_EXECUTABLE + "\" --daily-archive", "/SC", "DAILY", "/ST"};
    Argv expected = prefix;
    expected.insert(expected.end(), {"23:55", "/RL", "LIMITED", "/F"});
    EXPECT_EQ(build_daily_archive_task_command(FAKE_EXECUTABLE), expected);

    expected = prefix;
    expected.insert(expected.end(), {" 9:05 ", "/RL", "LIMITED", "/F"});
    EXPECT_EQ(build_daily_archive_task_command(FAKE_EXECUTABLE, " 9:05 "), expected);
}

TEST(TaskCommands, DailyArchiveRefusesInvalidClockValues) {
    // These are refused in turn: hour 24, a one-digit minute, empty, trailing text, and minute 60.
    for (const char* start : {"24:00", "7:5", "", "07:05 Uhr", "12:60"}) {
        try {
            build_daily_archive_task_command(FAKE_EXECUTABLE, start);
            ADD_FAILURE() << start;
        } catch (const ValidationError& error) {
            EXPECT_STREQ(error.what(), "Die Uhrzeit der Tagesarchiv-Aufgabe ist ungültig.");
        }
    }
}

// With no executable given, the action names the running test binary and ends with the client
// option.
TEST(TaskCommands, ActionStartsTheRunningExecutableByDefault) {
    const std::string action = task_action(CLIENT_CHECK_OPTION);
    EXPECT_NE(action.find("quellmar_unit_tests"), std::string::npos) << action;
    EXPECT_TRUE(action.ends_with(" --client-check")) << action;
}

}  // namespace
}  // namespace quellmar::core
