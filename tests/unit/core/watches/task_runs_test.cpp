// Recording task runs and reading their history back.
#include "core/watches/task_runs.hpp"

#include "core/database/connection.hpp"
#include "core/database/initialize.hpp"
#include "frame/clock.hpp"
#include "../../support/sandbox.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <tuple>

namespace quellmar::core {
namespace {

// Turns a fixed base plus the given number of seconds into an ISO timestamp, so a larger argument
// always gives a later start time.
std::string stamp(int second) {
    return frame::iso_timestamp(frame::Clock::time_point(std::chrono::seconds(2'000'000'000 + second)));
}

class TaskRuns : public ::testing::Test {
protected:
    quellmar::testing::TempFolder folder_;
    std::filesystem::path db_ = folder_.path() / "reservierer.sqlite3";
};

// Runs of different tasks get distinct ids. A fresh run has a start stamp, no finish and success 0
// until it is finished.
TEST_F(TaskRuns, StartAndFinishFillTheRow) {
    const std::int64_t first = start_task_run(CLIENT_TASK_NAME, db_);
    const std::int64_t second = start_task_run("Andere-Aufgabe", db_);
    EXPECT_NE(first, second);

    std::vector<TaskRun> runs = task_run_history(CLIENT_TASK_NAME, 100, db_);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].id, first);
    EXPECT_FALSE(runs[0].started_at.empty());
    EXPECT_EQ(runs[0].finished_at, "");
    EXPECT_EQ(runs[0].success, 0);

    finish_task_run(first, true, 4, 2, 1, "2 frei geworden", db_);
    // Finishing an id that does not exist changes nothing visible here.
    finish_task_run(first + 100, true, 9, 9, 9, "unbekannt", db_);
    runs = task_run_history(CLIENT_TASK_NAME, 100, db_);
    EXPECT_FALSE(runs[0].finished_at.empty());
    EXPECT_EQ((std::tuple{runs[0].success, runs[0].checked_items, runs[0].changed_items, runs[0].error_count,
                          runs[0].summary}),
              (std::tuple{std::int64_t{1}, std::int64_t{4}, std::int64_t{2}, std::int64_t{1},
                          std::string("2 frei geworden")}));
    // An empty task name lists the runs of every task.
    EXPECT_EQ(task_run_history({}, 100, db_).size(), 2u);
}

TEST_F(TaskRuns, HistoryIsNewestFirstWithTheLimitClamped) {
    // Creates the schema first, because the rows below are inserted with raw SQL before any store
    // function has touched the file.
    initialize_database(db_);
    {
        ClosingConnection connection = connect_db(db_);
        connection.begin_immediate();
        Statement insert = connection.prepare("INSERT INTO task_runs (task_name, started_at) VALUES ('t', ?)");
        // Inserts 5001 runs, one more than the most the history returns, inside a single immediate
        // transaction.
        for (int i = 0; i < 5001; ++i) {
            // Resets the statement before each new binding and run.
            insert.reset();
            // Every tenth run shares its start with the one before: the id breaks the tie.
            insert.bind_all(stamp(i - (i % 10 == 1 ? 1 : 0)));
            insert.run();
        }
    }
    // Limits of 0 or below still return one row, and limits above 5000 are cut to 5000.
    struct Case {
        std::int64_t limit;
        std::size_t rows;
    } const cases[] = {{0, 1}, {-5, 1}, {3, 3}, {5000, 5000}, {5001, 5000}, {1'000'000, 5000}};
    for (const Case& c : cases) {
        EXPECT_EQ(task_run_history("t", c.limit, db_).size(), c.rows) << c.limit;
    }
    const std::vector<TaskRun> newest = task_run_history({}, 3, db_);
    // The file is new, so the last of the 5001 inserts has id 5001 and is listed first.
    EXPECT_EQ(newest[0].id, 5001);
    const std::vector<TaskRun> all = task_run_history({}, 5000, db_);
    // Runs that share a start stamp still come in strictly falling id order, so the id breaks ties
    // on equal starts.
    for (std::size_t i = 1; i < all.size(); ++i) ASSERT_EQ(all[i].id, all[i - 1].id - 1) << i;
}

}  // namespace
}  // namespace quellmar::core
