// The job records of long-running work started from the browser: created by
// a request, advanced by a background thread, polled by the front end. They
// live in STATE for the life of the process.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/bookings/booked_timetable_check.hpp"

namespace quellmar::web {

class WebState;

inline constexpr std::string_view BOOKED_CHECK_LABEL = "Fahrpläne gebuchter Fahrten werden geprüft";
inline constexpr std::string_view JOB_NOT_FOUND = "Aufgabe nicht gefunden.";

// The clocks a job reads, so progress arithmetic can be tested.
struct JobClock {
    std::function<double()> monotonic_seconds = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
};

// Local time with microseconds (left out when zero) and UTC offset.
std::string job_timestamp(std::chrono::system_clock::time_point when);

// 16 characters: 12 random bytes in base64url.
std::string new_job_id();

// Adds a "running" record and gives its id.
std::string create_job(WebState& state, std::string_view label, const JobClock& clock = {});

// Merges the fields into the record: existing ones replaced in place, new
// ones appended. An unknown id is ignored.
void update_job(WebState& state, const std::string& job_id, const nlohmann::ordered_json& values);

// A copy of the record, made under the lock.
std::optional<nlohmann::ordered_json> job(WebState& state, const std::string& job_id);

// The record fields a progress report of the booked check sets: processed,
// total, percent, eta_seconds, expected_end, current_date, current_route.
nlohmann::ordered_json progress_fields(const core::BookedCheckProgress& progress, const JobClock& clock = {});

// The fields a successful check sets on its record.
nlohmann::ordered_json completion_fields(const core::BookedCheckResult& result, const JobClock& clock = {});

// Runs the booked check in the calling thread, reporting into the record;
// never throws (a failure ends the job as "failed").
void run_booked_check_job(WebState& state, const std::string& job_id, const JobClock& clock = {});

// Creates the job and runs it on a detached thread; gives the id at once.
std::string start_booked_check(WebState& state);

}  // namespace quellmar::web
