// Job records: their field order, the merge of updates, the progress
// arithmetic with a fixed clock, and how a check ends as completed or failed.
#include "web/jobs.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "frame/iso_time.hpp"
#include "support/sandbox.hpp"
#include "web/web_state.hpp"

namespace quellmar::web {
namespace {

using nlohmann::ordered_json;
using std::chrono::seconds;

// The wall clock fixed at a whole second, so expected ends are exact.
const std::chrono::system_clock::time_point WALL = std::chrono::sys_days{std::chrono::year{2025} / 6 / 1} + seconds(43200);

// Freezes both readings, the monotonic clock at the given seconds and the wall clock at WALL, so
// ETA and expected-end values come out exact.
JobClock fixed_clock(double monotonic) {
    return {.monotonic_seconds = [monotonic] { return monotonic; }, .now = [] { return WALL; }};
}

// items() follows an ordered_json's insertion order, so this lists the keys in that order for the
// field-order checks.
std::vector<std::string> keys_of(const ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// Members are built in declaration order, so data_root_ has set QUELLMAR_DATA_ROOT and
// static_root_ exists by the time state_ is constructed.
class JobsTest : public ::testing::Test {
protected:
    quellmar::testing::DataRootSandbox data_root_;
    quellmar::testing::TempFolder static_root_;
    WebState state_{"token", "7c9e6679-7425-40de-944b-e07fc1f90ae7", static_root_.path()};
};

TEST_F(JobsTest, CreatedRecordHasItsFieldsInOrder) {
    // The id must be 16 characters drawn from letters, digits, '_' and '-'. The record must keep
    // its twelve fields in creation order.
    const std::string id = create_job(state_, "Prüfung", fixed_clock(12.5));
    EXPECT_TRUE(std::regex_match(id, std::regex("[A-Za-z0-9_-]{16}"))) << id;
    const auto record = job(state_, id);
    ASSERT_TRUE(record);
    EXPECT_EQ((std::vector<std::string>{"id", "label", "status", "processed", "total", "percent", "eta_seconds",
                                        "expected_end", "result", "error", "started_at", "started_monotonic"}),
              keys_of(*record));
    // dump() shows the stored JSON form, so percent must be the float 0.0 and not the integer 0,
    // and eta_seconds must start as null.
    EXPECT_EQ(R"("running")", (*record)["status"].dump());
    EXPECT_EQ("0.0", (*record)["percent"].dump());
    EXPECT_EQ("null", (*record)["eta_seconds"].dump());
    EXPECT_EQ(12.5, (*record)["started_monotonic"].get<double>());
    EXPECT_EQ(job_timestamp(WALL), (*record)["started_at"]);
    // A second job, created with the default clock, must get a different id.
    EXPECT_NE(id, create_job(state_, "Prüfung"));
}

TEST_F(JobsTest, UpdateReplacesInPlaceAppendsNewFieldsAndIgnoresUnknownIds) {
    const std::string id = create_job(state_, "Prüfung");
    // A known field such as processed is replaced where it stands, at index 3. An unknown one such
    // as current_date is appended at the end. An update for an unknown id changes nothing and
    // creates no record.
    update_job(state_, id, ordered_json{{"current_date", "2025-06-02"}, {"processed", 3}});
    update_job(state_, "unbekannt", ordered_json{{"status", "failed"}});
    const auto record = job(state_, id);
    ASSERT_TRUE(record);
    EXPECT_EQ(3, (*record)["processed"]);
    EXPECT_EQ("processed", keys_of(*record)[3]);
    EXPECT_EQ("current_date", keys_of(*record).back());
    EXPECT_FALSE(job(state_, "unbekannt"));
    EXPECT_FALSE(job(state_, ""));
}

TEST_F(JobsTest, CopyDoesNotFollowLaterUpdates) {
    const std::string id = create_job(state_, "Prüfung");
    // job() returns a copy, so a later update must not change what before holds.
    const auto before = job(state_, id);
    update_job(state_, id, ordered_json{{"status", "completed"}});
    EXPECT_EQ("running", (*before)["status"]);
}

TEST(JobProgress, EstimatesFromTheCheckStartReading) {
    struct Case {
        const char* name;
        std::int64_t processed;
        std::int64_t total;
        double started;  // the report's start reading; the clock stands at 100 s
        const char* percent;
        std::optional<double> eta;
    };
    // Percent is processed / total × 100, and the ETA scales the time since the start reading. For
    // example, 2 of 8 done in 100 − 70 = 30 s gives 30 / 2 × 6 = 90 s left. There is no estimate
    // when nothing or everything is processed, and 0 of 0 gives 0.0 rather than a division by
    // zero. A start reading later than the clock counts as 0 s elapsed, which gives an ETA of 0.
    const std::vector<Case> cases{
        {"2 of 8 in 30 s", 2, 8, 70.0, "25.0", 90.0},
        {"first report", 0, 8, 100.0, "0.0", std::nullopt},
        {"nothing to do", 0, 0, 100.0, "0.0", std::nullopt},
        {"last report", 8, 8, 20.0, "100.0", std::nullopt},
        {"start reading after now counts as 0 s", 1, 4, 130.0, "25.0", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::BookedCheckProgress progress;
        progress.processed = c.processed;
        progress.total = c.total;
        progress.started_monotonic = c.started;
        const ordered_json fields = progress_fields(progress, fixed_clock(100.0));
        EXPECT_EQ((std::vector<std::string>{"processed", "total", "percent", "eta_seconds", "expected_end",
                                            "current_date", "current_route"}),
                  keys_of(fields));
        EXPECT_EQ(c.percent, fields["percent"].dump());
        if (c.eta) {
            EXPECT_DOUBLE_EQ(*c.eta, fields["eta_seconds"].get<double>());
            // The expected end is WALL plus the ETA in whole seconds; without an ETA it is the
            // empty string.
            EXPECT_EQ(job_timestamp(WALL + seconds(static_cast<long>(*c.eta))), fields["expected_end"]);
        } else {
            EXPECT_TRUE(fields["eta_seconds"].is_null());
            EXPECT_EQ("", fields["expected_end"]);
        }
    }
}

// current_route stays empty until the progress has both an origin and a destination code. With
// both, the codes are shown as the place names joined by an arrow.
TEST(JobProgress, CurrentDayRouteOnlyWithBothCodes) {
    core::BookedCheckProgress progress;
    progress.processed = 1;
    progress.total = 2;
    EXPECT_EQ("", progress_fields(progress, fixed_clock(1.0))["current_route"]);
    progress.date = "2025-06-02";
    progress.origin = "DEDAG";
    progress.destination = "";
    EXPECT_EQ("", progress_fields(progress, fixed_clock(1.0))["current_route"]);
    progress.destination = "DEWYK";
    const ordered_json fields = progress_fields(progress, fixed_clock(1.0));
    EXPECT_EQ("2025-06-02", fields["current_date"]);
    EXPECT_EQ("Dagebüll → Wyk / Föhr", fields["current_route"]);
}

TEST(JobProgress, CompletionWritesFloatPercentAndIntegerEta) {
    // A completed job reports percent as the float 100.0 but eta_seconds as the integer 0. An
    // empty result still writes every result field, with zero counts and empty lists.
    const ordered_json fields = completion_fields(core::BookedCheckResult{}, fixed_clock(0.0));
    EXPECT_EQ(R"({"status":"completed","percent":100.0,"eta_seconds":0,"expected_end":")" + job_timestamp(WALL) +
                  R"(","result":{"online":{"online_journeys":0,"journeys_saved":0},"booked_route_days":0,)"
                  R"("checked":[],"cached":[],"errors":[]}})",
              fields.dump());
}

TEST(JobTimestamp, LocalTimeWithMicrosecondsOnlyWhenPresent) {
    // The stamp carries microseconds only when they are nonzero, and it includes a UTC offset.
    const auto stamp = job_timestamp(WALL + std::chrono::microseconds(123456));
    const auto parsed = frame::parse_iso_datetime(stamp);
    ASSERT_TRUE(parsed) << stamp;
    EXPECT_EQ(123456, parsed->microsecond);
    EXPECT_TRUE(parsed->utc_offset_seconds);
    EXPECT_EQ(std::string::npos, job_timestamp(WALL).find('.'));
}

TEST_F(JobsTest, CheckWithNothingBookedCompletes) {
    // The fresh data root holds nothing booked, so the check ends at once as completed, with zero
    // processed and zero total.
    const std::string id = create_job(state_, std::string(BOOKED_CHECK_LABEL));
    run_booked_check_job(state_, id);
    const auto record = job(state_, id);
    ASSERT_TRUE(record);
    EXPECT_EQ("completed", (*record)["status"]) << record->dump();
    EXPECT_EQ(0, (*record)["processed"]);
    EXPECT_EQ(0, (*record)["total"]);
    EXPECT_EQ("100.0", (*record)["percent"].dump());
    EXPECT_EQ("0", (*record)["eta_seconds"].dump());
    EXPECT_EQ("", (*record)["current_route"]);
}

TEST_F(JobsTest, UnreadableSettingsFailTheJobAndBecomeTheLastError) {
    // Invalid JSON in the settings file makes the check fail. The job must end as failed, with the
    // same message stored as the state's last error, percent left at 0.0, and a log entry under
    // the web API's name.
    std::ofstream(data_root_.path() / "faehre_config.json") << "{kaputt";
    const std::string id = create_job(state_, std::string(BOOKED_CHECK_LABEL));
    run_booked_check_job(state_, id);
    const auto record = job(state_, id);
    ASSERT_TRUE(record);
    EXPECT_EQ("failed", (*record)["status"]);
    const std::string message = (*record)["error"];
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message, state_.last_error());
    EXPECT_EQ("0.0", (*record)["percent"].dump());
    EXPECT_NE(std::string::npos, quellmar::testing::read_file(data_root_.path() / "logs" / "Quellmar.log").find("Quellmar-WebAPI"));
}

}  // namespace
}  // namespace quellmar::web
