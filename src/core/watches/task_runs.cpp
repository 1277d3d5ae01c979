// Writing and reading task_runs. A run whose process dies before finishing
// keeps its empty finished_at and success 0, which is how it shows as failed.
#include "core/watches/task_runs.hpp"

#include "core/database/connection.hpp"
#include "core/database/initialize.hpp"
#include "frame/clock.hpp"

#include <sqlite3.h>

#include <algorithm>

namespace quellmar::core {

// Builds the JSON object in the same key order as the TaskRun fields and table columns, because
// ordered_json keeps insertion order; success stays the stored integer 0 or 1, not a boolean.
nlohmann::ordered_json to_json(const TaskRun& run) {
    nlohmann::ordered_json json;
    json["id"] = run.id;
    json["task_name"] = run.task_name;
    json["started_at"] = run.started_at;
    json["finished_at"] = run.finished_at;
    json["success"] = run.success;
    json["checked_items"] = run.checked_items;
    json["changed_items"] = run.changed_items;
    json["error_count"] = run.error_count;
    json["summary"] = run.summary;
    return json;
}

// initialize_database runs first so that the INSERT also works on a fresh database file; only the
// name and the start stamp are written here, and every other column keeps its default.
std::int64_t start_task_run(std::string_view task_name, const std::filesystem::path& db) {
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    connection.execute("INSERT INTO task_runs (task_name, started_at) VALUES (?, ?)", task_name, frame::now_iso());
    // The row id comes from this connection's last insert, so it always identifies the row written
    // just above; finish_task_run needs it later to close the run.
    return sqlite3_last_insert_rowid(connection.handle());
}

// Overwrites the closing columns of one row, stamping finished_at with the current time; success
// is stored as 1 or 0.
void finish_task_run(std::int64_t run_id, bool success, std::int64_t checked_items, std::int64_t changed_items,
                     std::int64_t error_count, std::string_view summary, const std::filesystem::path& db) {
    ClosingConnection connection = connect_db(db);
    // An id that matches no row updates nothing and raises no error, so finishing an unknown or
    // deleted run is silent.
    connection.execute(
        "UPDATE task_runs SET finished_at = ?, success = ?, checked_items = ?, changed_items = ?, error_count = ?, "
        "summary = ? WHERE id = ?",
        frame::now_iso(), success ? 1 : 0, checked_items, changed_items, error_count, summary, run_id);
}

// One query serves both cases: the name filter is added only for a non-empty name, and the
// placeholders are bound to match.
std::vector<TaskRun> task_run_history(std::string_view task_name, std::int64_t limit,
                                      const std::filesystem::path& db) {
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    // Examples: a limit of 0 or a negative limit reads 1 row, and 10000 reads
    // MAX_TASK_RUN_HISTORY_LIMIT (5000) rows.
    const std::int64_t rows = std::clamp<std::int64_t>(limit, 1, MAX_TASK_RUN_HISTORY_LIMIT);
    // Ties on started_at are broken by id descending, so of two runs with the same stamp the later
    // insert comes first.
    Statement statement = connection.prepare(
        std::string("SELECT id, task_name, started_at, finished_at, success, checked_items, changed_items, "
                    "error_count, summary FROM task_runs") +
        (task_name.empty() ? "" : " WHERE task_name = ?") + " ORDER BY started_at DESC, id DESC LIMIT ?");
    // The bind order must follow the placeholders: the name (when present) comes before the LIMIT
    // value.
    if (task_name.empty()) {
        statement.bind_all(rows);
    } else {
        statement.bind_all(task_name, rows);
    }
    std::vector<TaskRun> runs;
    while (statement.step()) {
        TaskRun run;
        run.id = statement.integer(0);
        run.task_name = statement.text(1);
        run.started_at = statement.text(2);
        run.finished_at = statement.text(3);
        run.success = statement.integer(4);
        run.checked_items = statement.integer(5);
        run.changed_items = statement.integer(6);
        run.error_count = statement.integer(7);
        run.summary = statement.text(8);
        runs.push_back(std::move(run));
    }
    return runs;
}

}  // namespace quellmar::core
