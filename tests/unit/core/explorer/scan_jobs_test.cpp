// Scan jobs against a real database file: the items a job is made of, the
// lease after which a running job counts as abandoned, the recounts and the
// cut at the first day the operator has not published yet.
#include "core/explorer/scan_jobs.hpp"

#include "core/database/connection.hpp"
#include "core/database/schema_meta.hpp"
#include "core/vocabulary/routes.hpp"
#include "frame/errors.hpp"
#include "frame/identity.hpp"
#include "../database/database_test_support.hpp"
#include "../../support/sandbox.hpp"
#include "unit/frame/scoped_time_zone.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace quellmar::core {
namespace {

using core::testing::dump_rows;
using core::testing::query_rows;
using core::testing::Rows;
using namespace std::chrono_literals;

// Builds a frame::Date from year, month and day, so the cases below stay short.
frame::Date day(int year, int month, int d) { return frame::Date{year, month, d}; }

class ScanJobs : public ::testing::Test {
protected:
    // Moves a job into a state the operations themselves only reach slowly.
    void force(const std::string& job_id, std::string_view status, std::string_view updated_at) {
        // Opens its own connection for each call and writes status and timestamp directly. This
        // bypasses the operations under test, so each forced change is in place before the next
        // operation reads it.
        ClosingConnection connection = connect_db(db_);
        connection.execute("UPDATE scan_jobs SET status = ?, updated_at = ? WHERE id = ?", status, updated_at, job_id);
    }

    // The kind defaults to "full", the kind most cases use.
    ScanJob create(const frame::Date& start, const frame::Date& end, std::string_view kind = "full") {
        return create_scan_job(kind, start, end, db_);
    }

    // The sandbox is declared before `db_`, so it is constructed first and its path is ready when
    // `db_` is initialised.
    quellmar::testing::DataRootSandbox sandbox_;
    // The database file lives in the sandbox's data folder and is only created by the first
    // operation that writes.
    std::filesystem::path db_ = sandbox_.path() / "data" / "scan.sqlite3";
};

TEST_F(ScanJobs, CreateMakesOneItemPerDayAndDirection) {
    struct Case {
        frame::Date start;
        frame::Date end;
        std::int64_t items;
    };
    // One day gives 12 items. 30 June to 2 July spans a month end and gives 3 × 12 = 36.
    for (const Case& c : {Case{day(2025, 7, 1), day(2025, 7, 1), 12}, Case{day(2025, 6, 30), day(2025, 7, 2), 36}}) {
        const ScanJob job = create(c.start, c.end);
        SCOPED_TRACE(job.requested_end_date);
        EXPECT_EQ(job.total_requests, c.items);
        EXPECT_EQ(job.status, "pending");
        EXPECT_EQ(job.scan_kind, "full");
        EXPECT_EQ(job.start_date, frame::format_iso_date(c.start));
        EXPECT_EQ(job.requested_end_date, frame::format_iso_date(c.end));
        // The effective end stays empty until a status change or a cut sets it.
        EXPECT_EQ(job.effective_end_date, "");
        EXPECT_EQ(job.finished_at, "");
        EXPECT_EQ(job.processed_requests + job.successful_requests + job.failed_requests, 0);
        // On creation the start and update stamps are the same instant, and every item carries it
        // too.
        EXPECT_EQ(job.started_at, job.updated_at);
        // The job id passes validate_installation_id unchanged, so it has the same form as an
        // installation id.
        EXPECT_EQ(frame::validate_installation_id(job.id), job.id);

        const std::vector<ScanItem> items = pending_scan_items(job.id, db_);
        ASSERT_EQ(static_cast<std::int64_t>(items.size()), c.items);
        const std::vector<Direction>& directions = all_directions();
        // Items are ordered day by day, with the 12 directions in all_directions() order within
        // each day. For example, item 13 is day 13 / 12 = 1 after the start, in direction 13 % 12
        // = 1.
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].sequence_no, static_cast<std::int64_t>(i));
            EXPECT_EQ(items[i].travel_date,
                      frame::format_iso_date(frame::add_days(c.start, static_cast<long long>(i / 12))));
            EXPECT_EQ(items[i].origin, directions[i % 12].origin);
            EXPECT_EQ(items[i].destination, directions[i % 12].destination);
            EXPECT_EQ(items[i].updated_at, job.started_at);
            EXPECT_EQ(items[i].attempts, 0);
        }
    }
}

TEST_F(ScanJobs, CreateRefusesBadArgumentsBeforeWritingAnything) {
    struct Case {
        std::string_view kind;
        frame::Date end;
        std::string message;
    };
    // "weekly" with an end before the start gets the date message, so the date range is checked
    // before the kind. "Full" shows that the kind comparison is case-sensitive.
    for (const Case& c : {Case{"full", day(2025, 6, 30), "Das Scan-Ende liegt vor dem Scan-Beginn."},
                          Case{"weekly", day(2025, 7, 2), "Unbekannte Scan-Art."},
                          Case{"Full", day(2025, 7, 2), "Unbekannte Scan-Art."},
                          Case{"weekly", day(2025, 6, 30), "Das Scan-Ende liegt vor dem Scan-Beginn."}}) {
        try {
            create(day(2025, 7, 1), c.end, c.kind);
            ADD_FAILURE() << c.kind;
        } catch (const ValidationError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
    // Every refusal happens before the database file is created.
    EXPECT_FALSE(std::filesystem::exists(db_));
}

TEST_F(ScanJobs, EveryKindIsAccepted) {
    for (std::string_view kind : SCAN_KINDS) EXPECT_EQ(create(day(2025, 7, 1), day(2025, 7, 1), kind).scan_kind, kind);
}

TEST_F(ScanJobs, DefaultFileIsTheTimetableDatabase) {
    // Without a path argument, the default is fahrplaene.sqlite3 in the sandbox's data folder, and
    // get_scan_job without a path finds the job there.
    const ScanJob job = create_scan_job("update", day(2025, 7, 1), day(2025, 7, 1));
    EXPECT_TRUE(std::filesystem::exists(sandbox_.path() / "data" / "fahrplaene.sqlite3"));
    EXPECT_EQ(get_scan_job(job.id).id, job.id);
}

TEST_F(ScanJobs, UnknownJobIsNotFound) {
    create(day(2025, 7, 1), day(2025, 7, 1));
    const Rows before = dump_rows(db_);
    // The id has the right form but belongs to no job.
    const std::string unknown = "00000000-0000-4000-8000-000000000000";
    const std::string message = "Scanauftrag nicht gefunden: " + unknown;
    // Reading, updating an item and changing the status all fail with the same not-found message,
    // and the row dump shows nothing was written.
    const std::vector<std::function<void()>> calls{
        [&] { get_scan_job(unknown, db_); },
        [&] { update_scan_item(unknown, 0, "done", 3, 1, "", db_); },
        [&] { set_scan_job_status(unknown, "running", day(2025, 7, 1), "", db_); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE();
        } catch (const NotFoundError& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
    EXPECT_EQ(dump_rows(db_), before);
}

TEST_F(ScanJobs, LatestIncompleteJobIsTheUnfinishedOneUpdatedLast) {
    // An empty kind means any kind. A database without jobs gives no result.
    EXPECT_FALSE(latest_incomplete_scan_job("", db_).has_value());
    const ScanJob paused = create(day(2025, 7, 1), day(2025, 7, 1), "full");
    const ScanJob running = create(day(2025, 7, 1), day(2025, 7, 1), "update");
    const ScanJob done = create(day(2025, 7, 1), day(2025, 7, 1), "full");
    force(paused.id, "paused", "2025-07-01T10:00:00+02:00");
    force(running.id, "running", "2025-07-01T09:00:00+02:00");
    force(done.id, "completed", "2025-07-01T11:00:00+02:00");

    // "completed" is the newest stamp but counts as finished. Of the two unfinished jobs, the
    // paused one at 10:00 beats the running one at 09:00.
    EXPECT_EQ(latest_incomplete_scan_job("", db_)->id, paused.id);
    EXPECT_EQ(latest_incomplete_scan_job("update", db_)->id, running.id);
    EXPECT_EQ(latest_incomplete_scan_job("full", db_)->id, paused.id);
    EXPECT_FALSE(latest_incomplete_scan_job("archive", db_).has_value());

    // "completed_with_errors" is finished as well, so the paused job drops out and "full" has
    // nothing left.
    force(paused.id, "completed_with_errors", "2025-07-01T12:00:00+02:00");
    EXPECT_EQ(latest_incomplete_scan_job("", db_)->id, running.id);
    EXPECT_FALSE(latest_incomplete_scan_job("full", db_).has_value());
}

// The computer's zone is UTC+3 here, so a "Z" stamp read as local time (or
// a local stamp read as UTC) lands three hours off and changes the outcome.
TEST_F(ScanJobs, LeaseDecidesWhichRunningJobsArePaused) {
    // In a POSIX zone string the sign is inverted, so "XYZ-3" is UTC+3. `now` is 12:00 UTC, which
    // is 15:00 local.
    const test_support::ScopedTimeZone zone("XYZ-3");
    const auto now = std::chrono::sys_days{std::chrono::year{2030} / 5 / 1} + 12h;  // 15:00 local
    struct Case {
        std::string updated_at;
        bool paused;
    };
    // The default lease is two hours, and a job exactly two hours old is paused, so the boundary
    // is inclusive. Stamps without an offset are read as local time, "Z" as UTC, and explicit
    // offsets as written. Future and unreadable stamps leave the job running.
    const std::vector<Case> cases{
        {"2030-05-01T13:01:00", false},        // local, 1:59 ago
        {"2030-05-01T13:00:00", true},         // local, exactly 2:00 ago
        {"2030-05-01T10:01:00Z", false},       // UTC, 1:59 ago
        {"2030-05-01T10:00:00Z", true},        // UTC, 2:00 ago
        {"2030-05-01T13:00:00+03:00", true},   // with the local offset
        {"2030-05-01T12:01:00+02:00", false},  // another offset, 1:59 ago
        {"2030-05-01T16:00:00+03:00", false},  // in the future
        {"gestern", false},                    // unreadable: skipped
        {"", false},
    };
    std::vector<std::string> ids;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        const ScanJob job = create(day(2025, 7, 1), day(2025, 7, 1));
        force(job.id, "running", c.updated_at);
        ids.push_back(job.id);
        if (c.paused) expected.push_back(job.id);
    }
    // Old but not running: never touched.
    const ScanJob waiting = create(day(2025, 7, 1), day(2025, 7, 1));
    // Only running jobs are checked, so a pending job from 2020 stays as it is.
    force(waiting.id, "pending", "2020-01-01T00:00:00");

    // In the order the jobs were read, which is the order they were made.
    EXPECT_EQ(pause_stale_running_scan_jobs(DEFAULT_SCAN_STALE_AFTER, now, db_), expected);

    // A paused job gets the abandonment message and `now` as its update stamp, written with the
    // local +03:00 offset. It gets no finish stamp. Jobs that were not paused keep their original
    // stamp.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].updated_at);
        const ScanJob job = get_scan_job(ids[i], db_);
        if (cases[i].paused) {
            EXPECT_EQ(job.status, "paused");
            EXPECT_EQ(job.last_error, ABANDONED_SCAN_MESSAGE);
            EXPECT_EQ(job.updated_at, "2030-05-01T15:00:00+03:00");
            EXPECT_EQ(job.finished_at, "");
        } else {
            EXPECT_EQ(job.status, "running");
            EXPECT_EQ(job.updated_at, cases[i].updated_at);
        }
    }
    EXPECT_EQ(get_scan_job(waiting.id, db_).status, "pending");
    // A second run finds nothing left to pause.
    EXPECT_TRUE(pause_stale_running_scan_jobs(DEFAULT_SCAN_STALE_AFTER, now, db_).empty());
}

// With a 20-minute lease at 12:00 UTC: 11:30 is 30 minutes old and 11:40 is exactly 20, so both
// are paused. 11:50 is only 10 minutes old and stays running. In UTC0 the new stamp is written
// with +00:00.
TEST_F(ScanJobs, LeaseIsAdjustable) {
    const test_support::ScopedTimeZone zone("UTC0");
    const auto now = std::chrono::sys_days{std::chrono::year{2030} / 5 / 1} + 12h;
    std::vector<std::string> ids;
    for (const char* stamp : {"2030-05-01T11:30:00Z", "2030-05-01T11:40:00Z", "2030-05-01T11:50:00Z"}) {
        const ScanJob job = create(day(2025, 7, 1), day(2025, 7, 1));
        force(job.id, "running", stamp);
        ids.push_back(job.id);
    }
    EXPECT_EQ(pause_stale_running_scan_jobs(20min, now, db_), (std::vector<std::string>{ids[0], ids[1]}));
    EXPECT_EQ(get_scan_job(ids[2], db_).status, "running");
    EXPECT_EQ(get_scan_job(ids[1], db_).updated_at, "2030-05-01T12:00:00+00:00");
}

TEST_F(ScanJobs, LeaseMustBePositive) {
    // A zero or negative lease is refused before the database is created, even when no `now` is
    // given.
    for (const frame::Clock::duration lease : {frame::Clock::duration(0s), frame::Clock::duration(-1h)}) {
        try {
            pause_stale_running_scan_jobs(lease, std::nullopt, db_);
            ADD_FAILURE();
        } catch (const ValidationError& error) {
            EXPECT_STREQ(error.what(), "Die Frist für verwaiste Scanaufträge muss positiv sein.");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(db_));
}

TEST_F(ScanJobs, ItemResultsAreRecountedIntoTheJob) {
    const ScanJob job = create(day(2025, 7, 1), day(2025, 7, 1));

    // Item 0 is done with 17 results after one attempt. Item 3 failed after three attempts.
    ScanJob after = update_scan_item(job.id, 0, "done", 17, 1, "", db_);
    after = update_scan_item(job.id, 3, "failed", 0, 3, "HTTP 500", db_);
    // The job counts are recounted from the items. Processed is done plus failed (2), the total
    // stays 12, and the item's error becomes the job's last error.
    EXPECT_EQ(after.total_requests, 12);
    EXPECT_EQ(after.processed_requests, 2);
    EXPECT_EQ(after.successful_requests, 1);
    EXPECT_EQ(after.failed_requests, 1);
    EXPECT_EQ(after.last_error, "HTTP 500");

    const Rows item = query_rows(
        db_, "SELECT status, result_count, attempts, last_error FROM scan_job_items WHERE sequence_no IN (0, 3) "
             "ORDER BY sequence_no");
    EXPECT_EQ(item, (Rows{{"done", "17", "1", ""}, {"failed", "0", "3", "HTTP 500"}}));

    std::vector<std::int64_t> pending;
    for (const ScanItem& i : pending_scan_items(job.id, db_)) pending.push_back(i.sequence_no);
    // Items 0 and 3 are no longer pending. The rest stay in sequence order.
    EXPECT_EQ(pending, (std::vector<std::int64_t>{1, 2, 4, 5, 6, 7, 8, 9, 10, 11}));

    // Back to pending for a retry: the counts and the pending list follow, an
    // empty error clears the job's last error.
    after = update_scan_item(job.id, 3, "pending", 0, 3, "", db_);
    // Processed and failed both drop back by one.
    EXPECT_EQ(after.processed_requests, 1);
    EXPECT_EQ(after.failed_requests, 0);
    EXPECT_EQ(after.last_error, "");
    EXPECT_EQ(pending_scan_items(job.id, db_).size(), 11u);
    // Item 3 is pending again and reappears at index 2, between items 2 and 4, because the list
    // follows sequence order.
    EXPECT_EQ(pending_scan_items(job.id, db_)[2].sequence_no, 3);
}

TEST_F(ScanJobs, UnknownItemStatusChangesNothing) {
    const ScanJob job = create(day(2025, 7, 1), day(2025, 7, 1));
    const Rows before = dump_rows(db_);
    // "running" is a job status, not an item status. "DONE" shows the check is case-sensitive, and
    // the empty string is refused as well.
    for (std::string_view status : {"running", "DONE", ""}) {
        try {
            update_scan_item(job.id, 0, status, 1, 1, "", db_);
            ADD_FAILURE() << status;
        } catch (const ValidationError& error) {
            EXPECT_STREQ(error.what(), "Unbekannter Scan-Elementstatus.");
        }
    }
    EXPECT_EQ(dump_rows(db_), before);
}

TEST_F(ScanJobs, StatusChangesKeepFinishedAtToTheCompletedStatuses) {
    const ScanJob job = create(day(2025, 7, 1), day(2025, 7, 3));
    struct Step {
        std::string_view status;
        bool finished;
    };
    // The finish stamp is set to the update stamp only for "completed" and
    // "completed_with_errors". Moving back to running, paused or pending clears it again.
    for (const Step& step : {Step{"running", false}, Step{"completed", true}, Step{"running", false},
                             Step{"completed_with_errors", true}, Step{"paused", false}, Step{"pending", false}}) {
        const ScanJob after = set_scan_job_status(job.id, step.status, std::nullopt, "", db_);
        SCOPED_TRACE(step.status);
        EXPECT_EQ(after.status, step.status);
        if (step.finished) {
            EXPECT_EQ(after.finished_at, after.updated_at);
            EXPECT_FALSE(after.finished_at.empty());
        } else {
            EXPECT_EQ(after.finished_at, "");
        }
    }
}

TEST_F(ScanJobs, StatusChangeWritesEndDayAndErrorOnlyWhenGiven) {
    const ScanJob job = create(day(2025, 7, 1), day(2025, 7, 3));
    // Both the end day and the error are given, so both are written.
    ScanJob after = set_scan_job_status(job.id, "running", day(2025, 7, 2), "Zeitüberschreitung", db_);
    EXPECT_EQ(after.effective_end_date, "2025-07-02");
    EXPECT_EQ(after.last_error, "Zeitüberschreitung");
    // With no end day and an empty error, the earlier values stay in place.
    after = set_scan_job_status(job.id, "completed", std::nullopt, "", db_);
    EXPECT_EQ(after.effective_end_date, "2025-07-02");
    EXPECT_EQ(after.last_error, "Zeitüberschreitung");

    const Rows before = dump_rows(db_);
    try {
        // "finished" is not a known job status. It is refused before any row changes.
        set_scan_job_status(job.id, "finished", std::nullopt, "", db_);
        ADD_FAILURE();
    } catch (const ValidationError& error) {
        EXPECT_STREQ(error.what(), "Unbekannter Scanstatus.");
    }
    EXPECT_EQ(dump_rows(db_), before);
}

TEST_F(ScanJobs, CutAtFirstUnpublishedDayKeepsThatDayAndRecordsTheBoundary) {
    // 1 to 10 July is 120 items. Item 12 is on 2 July (12 / 12 = 1). Item 50 is on 5 July (50 / 12
    // = 4). Item 72 is on 7 July (72 / 12 = 6).
    const ScanJob job = create(day(2025, 7, 1), day(2025, 7, 10), "boundary");
    update_scan_item(job.id, 12, "done", 5, 1, "", db_);       // 2025-07-02
    update_scan_item(job.id, 50, "failed", 0, 1, "x", db_);    // 2025-07-05, kept
    update_scan_item(job.id, 72, "done", 4, 1, "", db_);       // 2025-07-07, cut

    // Cutting at 5 July keeps days 1 to 5, which is 60 items with sequence numbers 0 to 59, so
    // item 72 goes. The counts are recounted from the remaining items. The effective end is the
    // day before the cut, while the requested end keeps 10 July.
    const ScanJob after = truncate_scan_job_at_unpublished_day(job.id, day(2025, 7, 5), db_);
    EXPECT_EQ(after.total_requests, 60);
    EXPECT_EQ(after.processed_requests, 2);
    EXPECT_EQ(after.successful_requests, 1);
    EXPECT_EQ(after.failed_requests, 1);
    EXPECT_EQ(after.effective_end_date, "2025-07-04");
    EXPECT_EQ(after.requested_end_date, "2025-07-10");
    EXPECT_EQ(query_rows(db_, "SELECT MIN(travel_date), MAX(travel_date), COUNT(*), MAX(sequence_no) "
                              "FROM scan_job_items"),
              (Rows{{"2025-07-01", "2025-07-05", "60", "59"}}));
    // The cut also stores the day before the unpublished day as the published schedule end, and
    // records a readable ISO timestamp for the boundary check.
    EXPECT_EQ(schema_value(PUBLISHED_SCHEDULE_END_KEY, db_), "2025-07-04");
    EXPECT_TRUE(frame::parse_iso_datetime(schema_value(LAST_BOUNDARY_CHECK_KEY, db_)).has_value());
}

TEST_F(ScanJobs, CutOnlyTouchesItsOwnJob) {
    // Both jobs cover 30 July to 3 August, which is 5 days and 60 items each.
    const ScanJob cut = create(day(2025, 7, 30), day(2025, 8, 3));
    const ScanJob other = create(day(2025, 7, 30), day(2025, 8, 3));
    // Cutting at the first day keeps that single day (12 items). The effective end, 29 July, steps
    // back over the month boundary.
    const ScanJob after = truncate_scan_job_at_unpublished_day(cut.id, day(2025, 7, 30), db_);
    EXPECT_EQ(after.total_requests, 12);
    EXPECT_EQ(after.effective_end_date, "2025-07-29");
    EXPECT_EQ(get_scan_job(other.id, db_).total_requests, 60);
    EXPECT_EQ(pending_scan_items(other.id, db_).size(), 60u);
    // The other job still has all 60 items. Cutting it at 1 August gives 31 July.
    EXPECT_EQ(truncate_scan_job_at_unpublished_day(other.id, day(2025, 8, 1), db_).effective_end_date, "2025-07-31");
}

TEST_F(ScanJobs, CutOfAnUnknownJobStillRecordsTheBoundary) {
    const std::string unknown = "00000000-0000-4000-8000-000000000000";
    // The boundary values are written even though the job is not found. 1 March minus one day is
    // 28 February, since 2025 is not a leap year.
    EXPECT_THROW(truncate_scan_job_at_unpublished_day(unknown, day(2025, 3, 1), db_), NotFoundError);
    EXPECT_EQ(schema_value(PUBLISHED_SCHEDULE_END_KEY, db_), "2025-02-28");
    EXPECT_FALSE(schema_value(LAST_BOUNDARY_CHECK_KEY, db_).empty());
}

TEST_F(ScanJobs, JsonFollowsTheColumnOrder) {
    const ScanJob job = create(day(2025, 7, 1), day(2025, 7, 1));
    const ScanItem item = pending_scan_items(job.id, db_).front();
    ClosingConnection connection = connect_db(db_);
    // The JSON keys of both a job and an item come out in the same order as the columns of their
    // tables.
    for (const auto& [table, json] : {std::pair{"scan_jobs", to_json(job)}, std::pair{"scan_job_items", to_json(item)}}) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : json.items()) keys.push_back(key);
        EXPECT_EQ(keys, connection.column_names(table));
    }
    EXPECT_EQ(to_json(job)["total_requests"], 12);
    // The first item's origin is DEDAG, the origin of the first direction in all_directions().
    EXPECT_EQ(to_json(item)["origin"], "DEDAG");
}

}  // namespace
}  // namespace quellmar::core
