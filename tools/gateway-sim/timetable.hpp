// Deterministic timetables of both route families: the same date, direction
// and seed always give the same departures, so tests can name them.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scenario.hpp"

namespace quellmar::sim {

struct Departure {
    std::string origin;
    std::string destination;
    int departure_minute = 0;  // minute of the day
    int duration_min = 0;
    std::string vessel_code;
    std::string vessel_name;
    std::string voyage_number;
};

// Every segment sailed on a day, both families, before statuses and overrides.
// A voyage via Wyk appears as Dagebüll→Wyk and Dagebüll→Wittdün under one
// number, its remaining leg Wyk→Wittdün under the next (and the same back).
std::vector<Departure> sailing_plan(std::chrono::sys_days day);

std::string clock_text(int minute);

// The `out` elements of one day and direction, ordered by departure, with
// statuses from the scenario's clock and seed and its overrides applied.
nlohmann::ordered_json timetable_out(const Scenario& scenario, std::chrono::sys_days day,
                                     const std::string& origin, const std::string& destination);

}  // namespace quellmar::sim
