// The scheduled check's run with a stand-in refresh and notifier: how the
// task run is opened and closed, which watches end, and the summary line.
#include "core/watches/client_check_run.hpp"

#include "core/bookings/booking_journey_store.hpp"
#include "core/gateway/timetable_store.hpp"
#include "core/watches/task_runs.hpp"
#include "core/watches/watch_store.hpp"
#include "frame/clock.hpp"
#include "frame/iso_time.hpp"
#include "support/sandbox.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quellmar::core {
namespace {

// Installation the fixture's watch is registered under; add_availability_watches rejects an
// installation that fails its check (see "keine-uuid" in the store tests), so this value has to
// pass it.
constexpr std::string_view INSTALLATION = "6f1c2f8e-4b8a-4c39-9d6e-2f0a3b1c5d7e";

// Takes today's local date from the clock, shifts it by the given number of days and formats it as
// an ISO date. With 3 the watched departure always lies ahead of the run, because the due rule
// ends watches whose departure has passed.
std::string days_from_today(int days) {
    return frame::format_iso_date(frame::add_days(frame::local_datetime(frame::Clock::now()).date, days));
}

// Every row has the fixed clock "08:15", the same text the fixture's watch stores, so the due
// check can match the stored sailing to the watch. Only the code and status text vary between the
// sold-out row and the free one.
SailingRow sailing(std::string status_code, std::string status) {
    SailingRow row;
    row.departure_time = "08:15";
    row.arrival_time = "09:05";
    row.duration_min = 50;
    row.vessel_name = "Uthlande";
    row.voyage_number = "F3002";
    row.status_code = std::move(status_code);
    row.status = std::move(status);
    return row;
}

// Each test starts with one active watch on a booked day route whose stored sailing is sold out
// ("OVB"). It also has a refresh that rewrites that sailing as "OK", so the check sees the
// departure become free.
class ClientCheckRun : public ::testing::Test {
protected:
    void SetUp() override {
        // A booked journey is needed because the due check reports an error for a day route
        // without one. Its departure time 10:45 differs from the watched 08:15, since a departure
        // that is itself booked is skipped rather than watched.
        BookingJourneyInput journey;
        journey.booking_number = "B-1";
        journey.departure_date = day_;
        journey.departure_time = "10:45";
        journey.origin_name = "Dagebüll";
        journey.destination_name = "Wyk / Föhr";
        journey.source_type = "online-readonly";
        journey.source_ref = "test";
        ASSERT_TRUE(save_booking_journey(journey, db_));
        // Saves the route's timetable as sold out, so the watch starts from the same status it was
        // added with.
        save_timetable(day_, "DEDAG", "DEWYK", std::vector<SailingRow>{sailing("OVB", "ausgebucht")}, "test", db_);
        WatchSailing wish;
        wish.travel_date = day_;
        wish.origin = "DEDAG";
        wish.destination = "DEWYK";
        wish.departure_time = "08:15";
        wish.status_code = "OVB";
        wish.status = "ausgebucht";
        // Interval 60 and no e-mail address. If anything but one watch were added, the_watch()
        // would no longer see exactly one row.
        ASSERT_EQ(add_availability_watches(std::span(&wish, 1), INSTALLATION, 60, "", db_).added, 1);
    }

    // Builds the services that run_client_check calls: settings come from default_config(),
    // refresh rewrites the day route, and notify records the notice. The deliver flag decides
    // whether the notice counts as delivered.
    ClientCheckServices services(bool deliver) {
        ClientCheckServices result;
        result.load_settings = [] { return default_config(); };
        result.refresh = [this](const AccountConfig&, std::string_view day, std::string_view origin,
                                std::string_view destination, const std::filesystem::path& db) {
            ++refreshes_;
            // The throw comes before any save, so a failing refresh leaves the stored "OVB" row in
            // place for the check to read.
            if (refresh_error_) throw std::runtime_error(*refresh_error_);
            save_timetable(day, origin, destination, std::vector<SailingRow>{sailing("OK", "frei")}, "test", db);
        };
        result.notify = [this, deliver](const platform::DesktopNotice& notice) {
            notices_.push_back(notice);
            // An undelivered notice carries an error text; a delivered one carries an empty text.
            return platform::NoticeDelivery{deliver, deliver ? "" : "Kein Benachrichtigungsdienst erreichbar."};
        };
        return result;
    }

    // Lists watches with no installation filter and with ended ones included (false), so a watch
    // deactivated by the run is still found and its active flag can be read.
    AvailabilityWatch the_watch() {
        const std::vector<AvailabilityWatch> all = get_availability_watches(std::nullopt, false, db_);
        EXPECT_EQ(all.size(), 1u);
        return all.at(0);
    }

    TaskRun last_run() {
        // A limit of 1 returns only the newest run of the client task, as the history is newest
        // first.
        const std::vector<TaskRun> runs = task_run_history(CLIENT_TASK_NAME, 1, db_);
        EXPECT_EQ(runs.size(), 1u);
        return runs.at(0);
    }

    // sandbox_ must stay declared before db_: members are initialised in declaration order, and
    // db_ is built from sandbox_.path().
    quellmar::testing::DataRootSandbox sandbox_;
    std::filesystem::path db_ = sandbox_.path() / "reservierer.sqlite3";
    std::string day_ = days_from_today(3);
    int refreshes_ = 0;
    // Left empty, the refresh succeeds; a test sets a message to make every refresh throw it.
    std::optional<std::string> refresh_error_;
    std::vector<platform::DesktopNotice> notices_;
};

TEST_F(ClientCheckRun, DeliveredNoticeEndsTheWatchAndTheRunRecordsIt) {
    const ClientCheckOutcome outcome = run_client_check(services(true), db_);

    EXPECT_EQ(outcome.exit_status, 0);
    // One due watch, one free departure and no error give the singular forms.
    EXPECT_EQ(outcome.line, "1 Wunsch geprüft, 1 Abfahrt frei geworden, 0 Fehler");
    EXPECT_EQ(refreshes_, 1);
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_NE(notices_[0].body.find("frei"), std::string::npos) << notices_[0].body;

    const AvailabilityWatch watch = the_watch();
    // A delivered notice ends the watch and stamps both the free moment and the sending moment.
    // The refreshed status "OK" is stored on it as well.
    EXPECT_EQ(watch.active, 0);
    EXPECT_FALSE(watch.notification_sent_at.empty());
    EXPECT_FALSE(watch.became_available_at.empty());
    EXPECT_EQ(watch.last_status_code, "OK");

    const TaskRun run = last_run();
    EXPECT_EQ(run.success, 1);
    EXPECT_EQ(run.checked_items, 1);
    EXPECT_EQ(run.changed_items, 1);
    EXPECT_EQ(run.error_count, 0);
    // The run row keeps the same summary line that the outcome prints.
    EXPECT_EQ(run.summary, outcome.line);
    EXPECT_FALSE(run.finished_at.empty());

    // The ended watch is neither checked nor reported again.
    const ClientCheckOutcome second = run_client_check(services(true), db_);
    // The second run finds no due watch, so all counts are zero (plural forms) and no new notice
    // is sent.
    EXPECT_EQ(second.line, "0 Wünsche geprüft, 0 Abfahrten frei geworden, 0 Fehler");
    EXPECT_EQ(notices_.size(), 1u);
}

// When notify reports no delivery, the line gains a fourth count. The watch stays active without a
// sending stamp, so the next run reports it again, and the run itself still counts as a success.
TEST_F(ClientCheckRun, UndeliveredNoticeKeepsTheWatchForTheNextRun) {
    const ClientCheckOutcome outcome = run_client_check(services(false), db_);

    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.line,
              "1 Wunsch geprüft, 1 Abfahrt frei geworden, 0 Fehler, 1 Benachrichtigung nicht zugestellt");
    const AvailabilityWatch watch = the_watch();
    EXPECT_EQ(watch.active, 1);
    EXPECT_EQ(watch.notification_sent_at, "");
    EXPECT_EQ(last_run().success, 1);
}

// A refresh that throws is counted as an error, yet the exit status stays 0. The watch keeps "OVB"
// because nothing was saved, so nothing becomes free and no notice goes out. Only the run row is
// marked unsuccessful.
TEST_F(ClientCheckRun, DayRouteFailureIsCountedAndTheStoredStatusStillRead) {
    refresh_error_ = "Das Gateway hat keine Sitzung freigegeben.";
    const ClientCheckOutcome outcome = run_client_check(services(true), db_);

    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.line, "1 Wunsch geprüft, 0 Abfahrten frei geworden, 1 Fehler");
    EXPECT_TRUE(notices_.empty());
    EXPECT_EQ(the_watch().last_status_code, "OVB");
    const TaskRun run = last_run();
    EXPECT_EQ(run.success, 0);
    EXPECT_EQ(run.error_count, 1);
    EXPECT_FALSE(run.finished_at.empty());
}

// If loading the settings throws, the whole check fails with exit status 1. The line prefixes the
// message, the run row stores the bare message and is still finished, and the watch is never
// checked.
TEST_F(ClientCheckRun, FailedCheckClosesTheRunAsFailed) {
    ClientCheckServices failing = services(true);
    failing.load_settings = []() -> AccountConfig {
        throw std::runtime_error("Die Einstellungsdatei ist beschädigt.");
    };
    const ClientCheckOutcome outcome = run_client_check(failing, db_);

    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.line, "Prüfung fehlgeschlagen: Die Einstellungsdatei ist beschädigt.");
    const TaskRun run = last_run();
    EXPECT_EQ(run.success, 0);
    EXPECT_EQ(run.summary, "Die Einstellungsdatei ist beschädigt.");
    EXPECT_FALSE(run.finished_at.empty());
    EXPECT_EQ(the_watch().last_checked_at, "");
}

// Count 1 takes the singular (Wunsch, Abfahrt, Benachrichtigung), while 0 and counts above 1 take
// the plural. "Fehler" has one form for both. The undelivered part is appended only when its count
// is not zero.
TEST(ClientCheckSummary, CountsInSingularAndPlural) {
    struct Case {
        std::int64_t due, free, errors, undelivered;
        std::string text;
    };
    const std::vector<Case> cases{
        {0, 0, 0, 0, "0 Wünsche geprüft, 0 Abfahrten frei geworden, 0 Fehler"},
        {1, 1, 1, 0, "1 Wunsch geprüft, 1 Abfahrt frei geworden, 1 Fehler"},
        {3, 2, 4, 2, "3 Wünsche geprüft, 2 Abfahrten frei geworden, 4 Fehler, 2 Benachrichtigungen nicht zugestellt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client_check_summary(c.due, c.free, c.errors, c.undelivered), c.text);
    }
}

}  // namespace
}  // namespace quellmar::core
