// Scan jobs and their items in the timetable database. Every write that
// depends on what it read takes the write lock first, because the scanner and
// other programs may work on the same file at the same time.
#include "core/explorer/scan_jobs.hpp"

#include "core/database/connection.hpp"
#include "core/database/initialize.hpp"
#include "core/database/schema_meta.hpp"
#include "core/vocabulary/routes.hpp"
#include "frame/encoding.hpp"
#include "frame/errors.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>

namespace quellmar::core {

namespace {

// The column order here is the index order read_job uses, so adding or moving a column needs the
// same change there.
constexpr std::string_view JOB_COLUMNS =
    "id, scan_kind, start_date, requested_end_date, effective_end_date, status, total_requests, "
    "processed_requests, successful_requests, failed_requests, started_at, updated_at, finished_at, last_error";

// Matches the indexes of read_item in the same way.
constexpr std::string_view ITEM_COLUMNS =
    "job_id, sequence_no, travel_date, origin, destination, status, result_count, attempts, last_error, updated_at";

// The four counts follow from the items alone, so a recount after any
// change can never drift from them.
constexpr std::string_view RECOUNT_ASSIGNMENTS =
    "total_requests = (SELECT COUNT(*) FROM scan_job_items WHERE job_id = ?1), "
    "processed_requests = (SELECT COUNT(*) FROM scan_job_items WHERE job_id = ?1 AND status IN ('done', 'failed')), "
    "successful_requests = (SELECT COUNT(*) FROM scan_job_items WHERE job_id = ?1 AND status = 'done'), "
    "failed_requests = (SELECT COUNT(*) FROM scan_job_items WHERE job_id = ?1 AND status = 'failed')";

// Checks a kind or status against its fixed list of allowed values before anything is written.
template <std::size_t N>
bool is_one_of(std::string_view value, const std::array<std::string_view, N>& allowed) {
    return std::ranges::find(allowed, value) != allowed.end();
}

// Expects the column order of JOB_COLUMNS. A NULL text reads as empty and a NULL count as 0.
ScanJob read_job(const Statement& statement) {
    ScanJob job;
    job.id = statement.text(0);
    job.scan_kind = statement.text(1);
    job.start_date = statement.text(2);
    job.requested_end_date = statement.text(3);
    job.effective_end_date = statement.text(4);
    job.status = statement.text(5);
    job.total_requests = statement.integer(6);
    job.processed_requests = statement.integer(7);
    job.successful_requests = statement.integer(8);
    job.failed_requests = statement.integer(9);
    job.started_at = statement.text(10);
    job.updated_at = statement.text(11);
    job.finished_at = statement.text(12);
    job.last_error = statement.text(13);
    return job;
}

ScanItem read_item(const Statement& statement) {
    ScanItem item;
    item.job_id = statement.text(0);
    item.sequence_no = statement.integer(1);
    item.travel_date = statement.text(2);
    item.origin = statement.text(3);
    item.destination = statement.text(4);
    item.status = statement.text(5);
    item.result_count = statement.integer(6);
    item.attempts = statement.integer(7);
    item.last_error = statement.text(8);
    item.updated_at = statement.text(9);
    return item;
}

// Reads through the caller's connection, so inside an open transaction it sees that transaction's
// own changes. A missing job throws NotFoundError.
ScanJob read_job_on(ClosingConnection& connection, std::string_view job_id) {
    Statement statement = connection.prepare(fmt::format("SELECT {} FROM scan_jobs WHERE id = ?", JOB_COLUMNS));
    statement.bind_all(job_id);
    if (!statement.step()) throw NotFoundError("Scanauftrag nicht gefunden: " + std::string(job_id));
    return read_job(statement);
}

}  // namespace

nlohmann::ordered_json to_json(const ScanJob& job) {
    nlohmann::ordered_json json;
    json["id"] = job.id;
    json["scan_kind"] = job.scan_kind;
    json["start_date"] = job.start_date;
    json["requested_end_date"] = job.requested_end_date;
    json["effective_end_date"] = job.effective_end_date;
    json["status"] = job.status;
    json["total_requests"] = job.total_requests;
    json["processed_requests"] = job.processed_requests;
    json["successful_requests"] = job.successful_requests;
    json["failed_requests"] = job.failed_requests;
    json["started_at"] = job.started_at;
    json["updated_at"] = job.updated_at;
    json["finished_at"] = job.finished_at;
    json["last_error"] = job.last_error;
    return json;
}

nlohmann::ordered_json to_json(const ScanItem& item) {
    nlohmann::ordered_json json;
    json["job_id"] = item.job_id;
    json["sequence_no"] = item.sequence_no;
    json["travel_date"] = item.travel_date;
    json["origin"] = item.origin;
    json["destination"] = item.destination;
    json["status"] = item.status;
    json["result_count"] = item.result_count;
    json["attempts"] = item.attempts;
    json["last_error"] = item.last_error;
    json["updated_at"] = item.updated_at;
    return json;
}

ScanJob create_scan_job(std::string_view scan_kind, const frame::Date& start_date, const frame::Date& end_date,
                        const std::filesystem::path& db) {
    // Both checks come before the connection is opened, so an invalid request leaves the file
    // untouched.
    if (end_date < start_date) throw ValidationError("Das Scan-Ende liegt vor dem Scan-Beginn.");
    if (!is_one_of(scan_kind, SCAN_KINDS)) throw ValidationError("Unbekannte Scan-Art.");

    const std::string job_id = frame::new_uuid4();
    {
        ClosingConnection connection = connect_db(db);
        initialize_database(connection);
        const std::string stamp = frame::now_iso();
        const std::vector<Direction>& directions = all_directions();
        // Both end days count: a start and end on the same day give one day. The total is that day
        // count times the number of directions.
        const long long day_count = frame::days_since_epoch(end_date) - frame::days_since_epoch(start_date) + 1;
        const std::int64_t total = day_count * static_cast<std::int64_t>(directions.size());

        connection.execute(
            "INSERT INTO scan_jobs (id, scan_kind, start_date, requested_end_date, status, total_requests, "
            "started_at, updated_at) VALUES (?, ?, ?, ?, 'pending', ?, ?, ?)",
            job_id, scan_kind, frame::format_iso_date(start_date), frame::format_iso_date(end_date), total, stamp,
            stamp);
        // Prepared once and reset before each row, so only the bindings change.
        Statement insert = connection.prepare(
            "INSERT INTO scan_job_items (job_id, sequence_no, travel_date, origin, destination, status, updated_at) "
            "VALUES (?, ?, ?, ?, ?, 'pending', ?)");
        // Sequence numbers start at 0 and run day by day, with directions in all_directions order
        // within a day. pending_scan_items returns items in this order.
        std::int64_t sequence_no = 0;
        for (long long offset = 0; offset < day_count; ++offset) {
            const std::string day = frame::format_iso_date(frame::add_days(start_date, offset));
            for (const Direction& direction : directions) {
                insert.reset();
                insert.bind_all(job_id, sequence_no++, day, direction.origin, direction.destination, stamp);
                insert.run();
            }
        }
    }
    // Read back on a fresh connection, after the block has closed the one that wrote.
    return get_scan_job(job_id, db);
}

ScanJob get_scan_job(std::string_view job_id, const std::filesystem::path& db) {
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    return read_job_on(connection, job_id);
}

std::optional<ScanJob> latest_incomplete_scan_job(std::string_view scan_kind, const std::filesystem::path& db) {
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    // An empty scan_kind matches any kind through ?1 = ''. Among pending, running or paused jobs,
    // the one updated last wins.
    Statement statement = connection.prepare(
        fmt::format("SELECT {} FROM scan_jobs WHERE status IN ('pending', 'running', 'paused') "
                    "AND (?1 = '' OR scan_kind = ?1) ORDER BY updated_at DESC LIMIT 1",
                    JOB_COLUMNS));
    statement.bind_all(scan_kind);
    if (!statement.step()) return std::nullopt;
    return read_job(statement);
}

std::vector<std::string> pause_stale_running_scan_jobs(frame::Clock::duration stale_after,
                                                       std::optional<frame::Clock::time_point> now,
                                                       const std::filesystem::path& db) {
    // A zero or negative period would make every running job with a past stamp count as stale, so
    // such a period is refused.
    if (stale_after <= frame::Clock::duration::zero()) {
        throw ValidationError("Die Frist für verwaiste Scanaufträge muss positiv sein.");
    }
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    const frame::Clock::time_point current = now.value_or(frame::Clock::now());
    const std::string stamp = frame::iso_timestamp(current);

    // The write lock is taken before reading the running jobs, so no other writer can change their
    // state or stamps between this read and the updates below.
    connection.begin_immediate();
    std::vector<std::pair<std::string, std::string>> running;
    {
        // The running jobs are collected first, and the reading statement is finished in its own
        // block before any update runs.
        Statement statement = connection.prepare("SELECT id, updated_at FROM scan_jobs WHERE status = 'running'");
        while (statement.step()) running.emplace_back(statement.text(0), statement.text(1));
    }

    std::vector<std::string> paused;
    Statement pause = connection.prepare(
        "UPDATE scan_jobs SET status = 'paused', last_error = ?, updated_at = ?, finished_at = '' "
        "WHERE id = ? AND status = 'running'");
    for (const auto& [job_id, updated_at] : running) {
        // A stamp without offset is local time, a trailing "Z" is UTC.
        const std::optional<frame::DateTime> touched = frame::parse_iso_datetime(updated_at);
        if (!touched) continue;
        // A job counts as stale once its last update is at least stale_after old: with ten
        // minutes, a stamp from 12:00 is paused at 12:10 or later. Unreadable stamps are skipped
        // and stay running.
        if (current - frame::to_time_point(*touched) < stale_after) continue;
        pause.reset();
        pause.bind_all(ABANDONED_SCAN_MESSAGE, stamp, job_id);
        pause.run();
        // The update repeats status = 'running', and sqlite3_changes reports whether it touched a
        // row. So only jobs actually switched here are returned.
        if (sqlite3_changes(connection.handle()) > 0) paused.push_back(job_id);
    }
    return paused;
}

std::vector<ScanItem> pending_scan_items(std::string_view job_id, const std::filesystem::path& db) {
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    // Ordered by sequence_no, the order in which create_scan_job inserted the items.
    Statement statement = connection.prepare(fmt::format(
        "SELECT {} FROM scan_job_items WHERE job_id = ? AND status = 'pending' ORDER BY sequence_no", ITEM_COLUMNS));
    statement.bind_all(job_id);
    std::vector<ScanItem> items;
    while (statement.step()) items.push_back(read_item(statement));
    return items;
}

ScanJob update_scan_item(std::string_view job_id, std::int64_t sequence_no, std::string_view status,
                         std::int64_t result_count, std::int64_t attempts, std::string_view error,
                         const std::filesystem::path& db) {
    if (!is_one_of(status, SCAN_ITEM_STATUSES)) throw ValidationError("Unbekannter Scan-Elementstatus.");
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    const std::string stamp = frame::now_iso();

    // The lock is taken before the item update, so the recount below and the returned job see no
    // other writer's changes in between.
    connection.begin_immediate();
    // A job id or sequence number without a matching item changes no row, yet the job is still
    // recounted. A missing job then fails in read_job_on.
    connection.execute(
        "UPDATE scan_job_items SET status = ?, result_count = ?, attempts = ?, last_error = ?, updated_at = ? "
        "WHERE job_id = ? AND sequence_no = ?",
        status, result_count, attempts, error, stamp, job_id, sequence_no);
    // The job's last_error is replaced by this error even when it is empty. The job id must be the
    // first bound value, because RECOUNT_ASSIGNMENTS reads it as ?1.
    connection.execute(
        fmt::format("UPDATE scan_jobs SET {}, last_error = ?2, updated_at = ?3 WHERE id = ?1", RECOUNT_ASSIGNMENTS),
        job_id, error, stamp);
    return read_job_on(connection, job_id);
}

ScanJob set_scan_job_status(std::string_view job_id, std::string_view status,
                            const std::optional<frame::Date>& effective_end_date, std::string_view error,
                            const std::filesystem::path& db) {
    if (!is_one_of(status, SCAN_JOB_STATUSES)) throw ValidationError("Unbekannter Scanstatus.");
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    const std::string stamp = frame::now_iso();
    // An absent end date becomes an empty text, which the CASE below reads as keeping the stored
    // end date.
    const std::string end_day = effective_end_date ? frame::format_iso_date(*effective_end_date) : std::string();
    // Only a finished job has an end time; resuming one clears it.
    const std::string finished_at = status.starts_with("completed") ? stamp : std::string();

    // A single statement that reads nothing first, so no write lock is taken in advance. An empty
    // end day or error keeps the stored value, while finished_at is always overwritten.
    connection.execute(
        "UPDATE scan_jobs SET status = ?2, "
        "effective_end_date = CASE WHEN ?3 = '' THEN effective_end_date ELSE ?3 END, "
        "last_error = CASE WHEN ?4 = '' THEN last_error ELSE ?4 END, "
        "updated_at = ?5, finished_at = ?6 WHERE id = ?1",
        job_id, status, end_day, error, stamp, finished_at);
    // An unknown id updates nothing and then fails here with NotFoundError.
    return read_job_on(connection, job_id);
}

ScanJob truncate_scan_job_at_unpublished_day(std::string_view job_id, const frame::Date& first_unpublished_day,
                                             const std::filesystem::path& db) {
    // ISO dates compare as text in calendar order, so the delete below removes every item dated
    // after unpublished. Example: a first unpublished day on the 10th gives a last published day
    // on the 9th, stored as effective_end_date.
    const std::string unpublished = frame::format_iso_date(first_unpublished_day);
    const std::string last_published = frame::format_iso_date(frame::add_days(first_unpublished_day, -1));
    {
        ClosingConnection connection = connect_db(db);
        initialize_database(connection);
        const std::string stamp = frame::now_iso();
        // The lock comes before the delete, so the recount that follows runs in the same write
        // transaction.
        connection.begin_immediate();
        connection.execute("DELETE FROM scan_job_items WHERE job_id = ? AND travel_date > ?", job_id, unpublished);
        // Counts are recomputed from the remaining items rather than adjusted. The job id is bound
        // first, as ?1, which RECOUNT_ASSIGNMENTS needs.
        connection.execute(fmt::format("UPDATE scan_jobs SET {}, effective_end_date = ?2, updated_at = ?3 "
                                       "WHERE id = ?1",
                                       RECOUNT_ASSIGNMENTS),
                           job_id, last_published, stamp);
    }
    // Written after the cut's commit: the schema_meta writes initialise the
    // file, which must not happen under our own open write transaction.
    set_schema_value(PUBLISHED_SCHEDULE_END_KEY, last_published, db);
    // Records the time of this boundary check, in the same stamp format as the job stamps.
    set_schema_value(LAST_BOUNDARY_CHECK_KEY, frame::now_iso(), db);
    // Read on a new connection after the schema writes, returning the job with its recounted
    // totals and new end date.
    return get_scan_job(job_id, db);
}

}  // namespace quellmar::core
