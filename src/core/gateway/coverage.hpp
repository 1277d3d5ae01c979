// When a day-route's timetable was fetched last: the coverage rows that the
// timetable store writes and the freshness test the refresh window relies on.
#pragma once

#include "core/database/database_files.hpp"
#include "frame/clock.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quellmar::core {

inline constexpr double DEFAULT_MAX_AGE_HOURS = 3.0;

struct CoverageInfo {
    std::string travel_date;
    std::string origin;
    std::string destination;
    std::string fetched_at;
    std::int64_t result_count = 0;
    std::string source;

    bool operator==(const CoverageInfo&) const = default;
};

// The columns in table order.
nlohmann::ordered_json to_json(const CoverageInfo& info);

bool has_coverage(std::string_view travel_date, std::string_view origin, std::string_view destination,
                  const std::filesystem::path& db = db_path());

std::optional<CoverageInfo> coverage_info(std::string_view travel_date, std::string_view origin,
                                          std::string_view destination, const std::filesystem::path& db = db_path());

// True when the last save is at most max_age_hours old (a negative limit
// counts as 0, a stamp in the future is fresh); false without coverage or
// with an unreadable stamp. A stamp without offset is local time.
bool coverage_is_fresh(std::string_view travel_date, std::string_view origin, std::string_view destination,
                       double max_age_hours = DEFAULT_MAX_AGE_HOURS, const std::filesystem::path& db = db_path(),
                       frame::Clock::time_point now = frame::Clock::now());

// The freshness rule alone, for a stamp already read.
bool fetched_at_is_fresh(std::string_view fetched_at, double max_age_hours, frame::Clock::time_point now);

}  // namespace quellmar::core
