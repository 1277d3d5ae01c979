// The bookkeeping of timetable scans over date ranges: one item per day and
// direction, worked off by the separate scanner program, which may stop at
// any moment and resume later from what is recorded here.
#pragma once

#include "core/database/database_files.hpp"
#include "frame/clock.hpp"
#include "frame/iso_time.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar::core {

inline constexpr std::array<std::string_view, 4> SCAN_KINDS{"full", "update", "archive", "boundary"};
inline constexpr std::array<std::string_view, 5> SCAN_JOB_STATUSES{"pending", "running", "paused", "completed",
                                                                  "completed_with_errors"};
inline constexpr std::array<std::string_view, 3> SCAN_ITEM_STATUSES{"pending", "done", "failed"};

// Longer than the scanner's one-hour pause between retries, so a healthy job
// waiting for its retry is never taken for an abandoned one.
inline constexpr std::chrono::hours DEFAULT_SCAN_STALE_AFTER{2};

inline constexpr std::string_view ABANDONED_SCAN_MESSAGE =
    "Vorheriger Programmlauf wurde unerwartet beendet; der Scan kann fortgesetzt werden.";

inline constexpr std::string_view PUBLISHED_SCHEDULE_END_KEY = "published_schedule_end";
inline constexpr std::string_view LAST_BOUNDARY_CHECK_KEY = "last_boundary_check";

// One row of scan_jobs, every column.
struct ScanJob {
    std::string id;
    std::string scan_kind;
    std::string start_date;
    std::string requested_end_date;
    std::string effective_end_date;
    std::string status;
    std::int64_t total_requests = 0;
    std::int64_t processed_requests = 0;
    std::int64_t successful_requests = 0;
    std::int64_t failed_requests = 0;
    std::string started_at;
    std::string updated_at;
    std::string finished_at;
    std::string last_error;

    bool operator==(const ScanJob&) const = default;
};

// One row of scan_job_items, every column.
struct ScanItem {
    std::string job_id;
    std::int64_t sequence_no = 0;
    std::string travel_date;
    std::string origin;
    std::string destination;
    std::string status;
    std::int64_t result_count = 0;
    std::int64_t attempts = 0;
    std::string last_error;
    std::string updated_at;

    bool operator==(const ScanItem&) const = default;
};

// The columns in table order.
nlohmann::ordered_json to_json(const ScanJob& job);
nlohmann::ordered_json to_json(const ScanItem& item);

// A new "pending" job with one item per day (start to end inclusive) and
// direction, numbered from 0 in day and all_directions order.
ScanJob create_scan_job(std::string_view scan_kind, const frame::Date& start_date, const frame::Date& end_date,
                        const std::filesystem::path& db = explorer_db_path());

// NotFoundError "Scanauftrag nicht gefunden: <id>" for an unknown job.
ScanJob get_scan_job(std::string_view job_id, const std::filesystem::path& db = explorer_db_path());

// The unfinished ("pending", "running", "paused") job updated last; an empty
// kind takes jobs of every kind.
std::optional<ScanJob> latest_incomplete_scan_job(std::string_view scan_kind = {},
                                                  const std::filesystem::path& db = explorer_db_path());

// Pauses every running job not updated for stale_after (measured up to now,
// the current time by default) and gives their identifiers in read order.
std::vector<std::string> pause_stale_running_scan_jobs(
    frame::Clock::duration stale_after = DEFAULT_SCAN_STALE_AFTER,
    std::optional<frame::Clock::time_point> now = std::nullopt,
    const std::filesystem::path& db = explorer_db_path());

// The job's "pending" items by sequence number.
std::vector<ScanItem> pending_scan_items(std::string_view job_id,
                                         const std::filesystem::path& db = explorer_db_path());

// Records one item's result and recounts the job; the error text also
// becomes (or, when empty, clears) the job's last error.
ScanJob update_scan_item(std::string_view job_id, std::int64_t sequence_no, std::string_view status,
                         std::int64_t result_count = 0, std::int64_t attempts = 0, std::string_view error = {},
                         const std::filesystem::path& db = explorer_db_path());

// Sets the status; finished_at is stamped for the "completed" statuses and
// cleared for every other. End day and error are only written when given.
ScanJob set_scan_job_status(std::string_view job_id, std::string_view status,
                            const std::optional<frame::Date>& effective_end_date = std::nullopt,
                            std::string_view error = {}, const std::filesystem::path& db = explorer_db_path());

// Drops the items after the first unpublished day (that day's items stay),
// recounts, ends the job at the day before and records that day as
// published_schedule_end, with last_boundary_check, in schema_meta.
ScanJob truncate_scan_job_at_unpublished_day(std::string_view job_id, const frame::Date& first_unpublished_day,
                                             const std::filesystem::path& db = explorer_db_path());

}  // namespace quellmar::core
