/*
 * Keeps job records as ordered JSON objects in the state's jobs map, keyed by a random id and
 * guarded by jobs_lock. create_job adds a running record, the background check merges progress and
 * completion fields into it through update_job, and job hands out copies for polling; a failure
 * anywhere in the run marks the record failed.
 */
#include "web/jobs.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include "core/bookings/online_booking_refresh.hpp"
#include "core/database/database_files.hpp"
#include "core/settings/account_config.hpp"
#include "core/vocabulary/routes.hpp"
#include "frame/encoding.hpp"
#include "frame/iso_time.hpp"
#include "frame/log.hpp"
#include "platform/random.hpp"
#include "web/failure_mapping.hpp"
#include "web/web_state.hpp"

namespace quellmar::web {
namespace {

constexpr std::string_view JOB_COMPONENT = "Quellmar-WebAPI";

// Converts fractional seconds to the system clock's tick; duration_cast truncates toward zero, so
// any part below one tick is dropped.
std::chrono::system_clock::time_point after_seconds(std::chrono::system_clock::time_point start, double seconds) {
    return start + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                       std::chrono::duration<double>(seconds));
}

}  // namespace

std::string job_timestamp(std::chrono::system_clock::time_point when) {
    return frame::format_iso_datetime(frame::local_datetime(when));
}

std::string new_job_id() { return frame::base64url_nopad(platform::random_bytes(12)); }

// The record is built before the lock is taken, so the lock covers only the insertion;
// insert_or_assign would replace a record whose id came up again.
std::string create_job(WebState& state, std::string_view label, const JobClock& clock) {
    nlohmann::ordered_json record;
    const std::string id = new_job_id();
    record["id"] = id;
    record["label"] = label;
    record["status"] = "running";
    record["processed"] = 0;
    record["total"] = 0;
    record["percent"] = 0.0;
    record["eta_seconds"] = nullptr;
    record["expected_end"] = "";
    record["result"] = nullptr;
    record["error"] = "";
    record["started_at"] = job_timestamp(clock.now());
    record["started_monotonic"] = clock.monotonic_seconds();
    const std::lock_guard lock(state.jobs_lock);
    state.jobs.insert_or_assign(id, std::move(record));
    return id;
}

void update_job(WebState& state, const std::string& job_id, const nlohmann::ordered_json& values) {
    const std::lock_guard lock(state.jobs_lock);
    const auto found = state.jobs.find(job_id);
    if (found == state.jobs.end()) return;
    // Key by key, so fields the update leaves out (label, started_at, result) keep their values.
    for (const auto& [key, value] : values.items()) found->second[key] = value;
}

std::optional<nlohmann::ordered_json> job(WebState& state, const std::string& job_id) {
    const std::lock_guard lock(state.jobs_lock);
    const auto found = state.jobs.find(job_id);
    if (found == state.jobs.end()) return std::nullopt;
    return found->second;
}

nlohmann::ordered_json progress_fields(const core::BookedCheckProgress& progress, const JobClock& clock) {
    const std::int64_t processed = progress.processed;
    const std::int64_t total = progress.total;
    // Clamped so a clock reading before the recorded start cannot make the estimate negative.
    const double elapsed = std::max(0.0, clock.monotonic_seconds() - progress.started_monotonic);

    nlohmann::ordered_json fields;
    fields["processed"] = processed;
    fields["total"] = total;
    // Linear estimate from the average time per item: 25 of 100 done after 10 s gives 25.0
    // percent, eta 10 / 25 * 75 = 30 s and an expected end 30 s from now. With nothing processed
    // yet, or processed reaching total, no estimate is given; a zero total gives 0 percent instead
    // of a division by zero.
    fields["percent"] = total == 0 ? 0.0 : static_cast<double>(processed) * 100.0 / static_cast<double>(total);
    if (processed > 0 && processed < total) {
        const double eta = elapsed / static_cast<double>(processed) * static_cast<double>(total - processed);
        fields["eta_seconds"] = eta;
        fields["expected_end"] = job_timestamp(after_seconds(clock.now(), eta));
    } else {
        fields["eta_seconds"] = nullptr;
        fields["expected_end"] = "";
    }
    fields["current_date"] = progress.date.value_or("");
    // A route is shown only when both ends are present and non-empty.
    const bool has_route = progress.origin && progress.destination && !progress.origin->empty() &&
                           !progress.destination->empty();
    fields["current_route"] = has_route ? core::route_label(*progress.origin, *progress.destination) : "";
    return fields;
}

// processed and total are left out, so the record keeps the counts of the last progress report.
nlohmann::ordered_json completion_fields(const core::BookedCheckResult& result, const JobClock& clock) {
    nlohmann::ordered_json fields;
    fields["status"] = "completed";
    fields["percent"] = 100.0;
    fields["eta_seconds"] = 0;
    fields["expected_end"] = job_timestamp(clock.now());
    fields["result"] = core::to_json(result);
    return fields;
}

void run_booked_check_job(WebState& state, const std::string& job_id, const JobClock& clock) {
    try {
        const core::AccountConfig config = core::load_config();
        const int window = core::booked_refresh_minutes(config.for_me_mode());
        core::BookedCheckOptions options;
        options.config = config;
        options.refresh_online = false;
        options.force_refresh = config.for_me_mode();
        // The refresh window is given in minutes; 90 minutes becomes a maximum age of 1.5 hours.
        options.max_age_hours = window / 60.0;
        // Captures by reference: the callback must not be kept past the return of
        // check_booked_timetables.
        options.progress = [&](const core::BookedCheckProgress& progress) {
            update_job(state, job_id, progress_fields(progress, clock));
        };
        const core::BookedCheckResult result = core::check_booked_timetables(options, core::reservation_db_path());
        update_job(state, job_id, completion_fields(result, clock));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const std::string message = describe_failure(error).message;
        state.set_last_error(message);
        // Logging is wrapped on its own so a failing log write still lets the record be marked
        // failed below.
        try {
            frame::log_exception(error, JOB_COMPONENT);
        } catch (...) {
        }
        update_job(state, job_id, nlohmann::ordered_json{{"status", "failed"}, {"error", message}});
    }
}

std::string start_booked_check(WebState& state) {
    // Uses the default JobClock; the thread holds state by reference and the id by copy, so state
    // must outlive the thread.
    const std::string id = create_job(state, BOOKED_CHECK_LABEL);
    // Detached: a running check must not hold the program open at shutdown.
    std::thread([&state, id] { run_booked_check_job(state, id); }).detach();
    return id;
}

}  // namespace quellmar::web
