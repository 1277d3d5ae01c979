// The scheduled check from end to end: bookings imported from the operator
// simulator, a sold-out departure wished, the simulator turning it free, and
// the real `quellmar --client-check` process finding it, telling the
// desktop's notification service and ending the watch.
#include "core/bookings/booked_timetable_refresh.hpp"
#include "core/bookings/online_booking_refresh.hpp"
#include "core/credentials/credential_store.hpp"
#include "core/database/connection.hpp"
#include "core/database/split_migration.hpp"
#include "core/settings/account_config.hpp"
#include "core/watches/task_runs.hpp"
#include "core/watches/watch_store.hpp"
#include "core/watches/watch_toggle.hpp"
#include "frame/clock.hpp"
#include "frame/iso_time.hpp"
#include "platform/process_runner.hpp"
#include "support/gateway_simulator.hpp"
#include "support/notification_stand_in.hpp"
#include "support/sandbox.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace quellmar::core {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The account and password seeded into the simulator and the keyring. The password is later
// searched for in every file of the data root.
const std::string USER = "reisende@quellmar.example";
const std::string PASSWORD = "Geheim-Ende-zu-Ende-7391";
// Installation id passed with the watch. Its first eight characters also go into the credential
// target name.
constexpr std::string_view INSTALLATION = "0b7f3c7e-9a51-4e8e-8d0a-5c2b9e6f1a34";

// ISO date the given number of days after today's local date. Four days ahead keeps the sailing in
// the future while the check runs.
std::string days_from_today(int days) {
    return frame::format_iso_date(frame::add_days(frame::local_datetime(frame::Clock::now()).date, days));
}

// Starts the built binary as a separate process with --client-check and a 120-second limit. The
// result holds the exit code, the standard output and the error output.
platform::ProcessResult client_check_process() {
    return platform::run_process({QUELLMAR_BINARY_PATH, "--client-check"}, 120s);
}

class ClientCheckEndToEnd : public ::testing::Test {
protected:
    // Without the private session bus the test skips before any member below is built. Otherwise
    // the simulator starts with every departure free, and ScopedEnv passes its address and CA file
    // to the child process through the environment.
    void SetUp() override {
        if (!quellmar::testing::private_session_bus()) {
            GTEST_SKIP() << "needs the private session bus and test keyring of scripts/with-test-keyring.sh";
        }
        simulator_.emplace(scenario(std::nullopt));
        gateway_url_.emplace("QUELLMAR_GATEWAY_URL", simulator_->url());
        ca_file_.emplace("QUELLMAR_CA_FILE", simulator_->ca_file().string());
    }

    // Deletes the keyring entry only when this test wrote one, so a skipped or early-failing test
    // removes nothing.
    void TearDown() override {
        if (credential_written_) delete_generic_credential(config_.booking_credential_target());
    }

    // The personal account under a target of this test alone: other tests
    // share the test keyring and may run at the same time.
    void store_the_account() {
        // The process id in the target name keeps parallel test processes on separate keyring
        // entries.
        config_ = AccountConfig(std::string(DEFAULT_SCHEDULE_CREDENTIAL_TARGET),
                                "Quellmar-Test-" + std::string(INSTALLATION).substr(0, 8) + "-" +
                                    std::to_string(::getpid()));
        // The config is saved to the data root so that the separate check process finds the same
        // credential target.
        save_config(config_);
        write_generic_credential(config_.booking_credential_target(), USER, PASSWORD);
        credential_written_ = true;
    }

    // The simulator's timetable of the day, with one departure sold out
    // when `sold_out` names its clock.
    json scenario(const std::optional<std::string>& sold_out) const {
        // With no departure named, the overrides list stays empty and the timetable keeps only the
        // simulator's own statuses.
        json overrides = json::array();
        if (sold_out) {
            overrides.push_back({{"date", day_}, {"origin", "DEDAG"}, {"destination", "DEWYK"},
                                 {"departure", *sold_out}, {"status", "OVB"}});
        }
        // Booked late at night, so the wished departure is not the booked one.
        const json booking = {
            {"booking_number", "E2E-1"},
            {"trips", {{{"date", day_}, {"departure_harbor", "DEDAG"}, {"arrival_harbor", "DEWYK"},
                        {"departure_time", "23:58"}}}}};
        // A fixed seed and zero percent sold out make the timetable repeatable, so only the
        // override marks a departure OVB.
        return {{"seed", 11},
                {"sold_out_percent", 0},
                {"accounts", {{{"name", USER}, {"password", PASSWORD}, {"client_number", "4711031"},
                               {"bookings", json::array({booking})}}}},
                {"overrides", overrides}};
    }

    // Imports the booking, stores the day's timetable with one departure
    // sold out and wishes that departure.
    void wish_a_sold_out_departure() {
        // The first refresh runs while everything is free and takes the day's first departure as
        // the one to wish for.
        store_the_account();
        const AccountConfig& config = config_;
        refresh_online_bookings(config, db_);
        const std::vector<StoredSailing> free_day = refresh_booked_timetable(day_, "DEDAG", "DEWYK", config, db_);
        ASSERT_FALSE(free_day.empty());
        departure_ = free_day.front().fields.departure_time;

        // The scenario now sells that departure out, and a second refresh stores it as OVB. That
        // status is copied into the wish as its starting point.
        simulator_->replace_scenario(scenario(departure_));
        const std::vector<StoredSailing> stored = refresh_booked_timetable(day_, "DEDAG", "DEWYK", config, db_);
        // front() must still be the chosen departure, otherwise the status checks would describe
        // another sailing.
        ASSERT_EQ(stored.front().fields.departure_time, departure_);
        ASSERT_EQ(stored.front().fields.status_code, "OVB");
        WatchSailing wish;
        wish.travel_date = day_;
        wish.origin = "DEDAG";
        wish.destination = "DEWYK";
        wish.departure_time = departure_;
        wish.status_code = stored.front().fields.status_code;
        wish.status = stored.front().fields.status;
        // Toggling a departure that is not yet watched must add it.
        ASSERT_EQ(toggle_availability_watch(wish, INSTALLATION, 60, USER, db_).action, "added");

        // Back to all free, so the check process sees the departure change from OVB to free.
        simulator_->replace_scenario(scenario(std::nullopt));
    }

    // sandbox_ is declared first, so it is constructed before db_ calls reservation_db_path().
    quellmar::testing::DataRootSandbox sandbox_;
    std::filesystem::path db_ = reservation_db_path();
    std::string day_ = days_from_today(4);
    std::string departure_;
    // These are optional so that SetUp can skip before creating them. Each environment variable
    // depends on the simulator already running.
    std::optional<quellmar::testing::GatewaySimulator> simulator_;
    std::optional<quellmar::testing::ScopedEnv> gateway_url_;
    std::optional<quellmar::testing::ScopedEnv> ca_file_;
    AccountConfig config_ = default_config();
    bool credential_written_ = false;
};

TEST_F(ClientCheckEndToEnd, FreedDepartureIsAnnouncedOnceAndItsWatchEnds) {
    // The helper's ASSERTs only leave the helper itself, so this wrapper stops the test when one
    // of them fails.
    ASSERT_NO_FATAL_FAILURE(wish_a_sold_out_departure());
    // Records the notifications the check process sends to the desktop service, and is read
    // through journal().
    quellmar::testing::NotificationStandIn notices({});

    const platform::ProcessResult first = client_check_process();
    EXPECT_EQ(first.exit_code, 0) << first.error_output;
    // One wish checked and one departure freed, both shown in the summary line.
    EXPECT_EQ(first.output, "1 Wunsch geprüft, 1 Abfahrt frei geworden, 0 Fehler\n") << first.error_output;

    const std::vector<json> received = notices.journal();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["summary"], "Fähre wieder frei");
    const std::string body = received[0]["body"];
    EXPECT_NE(body.find("Dagebüll"), std::string::npos) << body;
    EXPECT_NE(body.find("frei"), std::string::npos) << body;

    // The watch has ended: it is inactive, its last status is OK, and both the freed time and the
    // sent time are stamped.
    const std::vector<AvailabilityWatch> watches = get_availability_watches(std::nullopt, false, db_);
    ASSERT_EQ(watches.size(), 1u);
    EXPECT_EQ(watches[0].active, 0);
    EXPECT_EQ(watches[0].last_status_code, "OK");
    EXPECT_FALSE(watches[0].became_available_at.empty());
    EXPECT_FALSE(watches[0].notification_sent_at.empty());

    // The second run finds no active wish and sends nothing more, so each freed departure is
    // announced once.
    const platform::ProcessResult second = client_check_process();
    EXPECT_EQ(second.exit_code, 0) << second.error_output;
    EXPECT_EQ(second.output, "0 Wünsche geprüft, 0 Abfahrten frei geworden, 0 Fehler\n");
    EXPECT_EQ(notices.journal().size(), 1u);

    // Both runs were recorded under CLIENT_TASK_NAME, each marked successful and finished.
    const std::vector<TaskRun> runs = task_run_history(CLIENT_TASK_NAME, 10, db_);
    ASSERT_EQ(runs.size(), 2u);
    for (const TaskRun& run : runs) {
        EXPECT_EQ(run.success, 1);
        EXPECT_FALSE(run.finished_at.empty());
    }
    // Newest first, and equal start stamps keep no order: find the first run by its counts.
    const bool first_run_recorded = std::ranges::any_of(
        runs, [](const TaskRun& run) { return run.checked_items == 1 && run.changed_items == 1; });
    EXPECT_TRUE(first_run_recorded);

    // The password never lands in a file of the data root.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sandbox_.path())) {
        // Directories and other non-regular entries are skipped, and only file contents are
        // searched.
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(quellmar::testing::read_file(entry.path()).find(PASSWORD), std::string::npos) << entry.path();
    }
}

TEST_F(ClientCheckEndToEnd, WaitsForAnotherProcessesWriteTransaction) {
    // As the check itself would: a current file is only read at its start.
    initialize_project_databases();
    // The holder thread takes the write lock with an immediate transaction and an insert, then
    // keeps it open for two seconds.
    std::atomic<bool> locked{false};
    std::thread holder([&] {
        ClosingConnection connection = connect_db(db_);
        connection.begin_immediate();
        connection.execute("INSERT INTO task_runs (task_name, started_at) VALUES ('Sperre', 'x')");
        locked.store(true);
        std::this_thread::sleep_for(2s);
    });
    while (!locked.load()) std::this_thread::sleep_for(10ms);
    // Timing starts only after the lock is taken, so the elapsed time measures how long the check
    // waited.
    const auto started = std::chrono::steady_clock::now();
    const platform::ProcessResult result = client_check_process();
    holder.join();

    EXPECT_EQ(result.exit_code, 0) << result.error_output;
    EXPECT_EQ(result.output, "0 Wünsche geprüft, 0 Abfahrten frei geworden, 0 Fehler\n");
    // At least one second must pass, which shows the process waited for the lock rather than
    // failing at once.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1s) << "the check did not wait for the lock";
    // Only the check's own run is listed under CLIENT_TASK_NAME, because the holder's row uses
    // another task name.
    EXPECT_EQ(task_run_history(CLIENT_TASK_NAME, 10, db_).size(), 1u);
}

}  // namespace
}  // namespace quellmar::core
