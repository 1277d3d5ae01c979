// The history of scheduled task runs, so the interface can show when the
// client check last ran and what it found.
#pragma once

#include "core/database/database_files.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar::core {

// The name the client check runs are recorded under (and the scheduled task's name).
inline constexpr std::string_view CLIENT_TASK_NAME = "TidolinReservierer-Pruefung";

inline constexpr std::int64_t DEFAULT_TASK_RUN_HISTORY_LIMIT = 100;
inline constexpr std::int64_t MAX_TASK_RUN_HISTORY_LIMIT = 5000;

// One row of task_runs, every column.
struct TaskRun {
    std::int64_t id = 0;
    std::string task_name;
    std::string started_at;
    std::string finished_at;
    std::int64_t success = 0;
    std::int64_t checked_items = 0;
    std::int64_t changed_items = 0;
    std::int64_t error_count = 0;
    std::string summary;

    bool operator==(const TaskRun&) const = default;
};

// The columns in table order.
nlohmann::ordered_json to_json(const TaskRun& run);

// Records the start of a run and returns its identifier.
std::int64_t start_task_run(std::string_view task_name, const std::filesystem::path& db = reservation_db_path());

// Closes the run; an unknown identifier changes nothing.
void finish_task_run(std::int64_t run_id, bool success, std::int64_t checked_items = 0, std::int64_t changed_items = 0,
                     std::int64_t error_count = 0, std::string_view summary = {},
                     const std::filesystem::path& db = reservation_db_path());

// Newest first; an empty name lists every task. The limit is clamped to 1..5000.
std::vector<TaskRun> task_run_history(std::string_view task_name = {},
                                      std::int64_t limit = DEFAULT_TASK_RUN_HISTORY_LIMIT,
                                      const std::filesystem::path& db = reservation_db_path());

}  // namespace quellmar::core
