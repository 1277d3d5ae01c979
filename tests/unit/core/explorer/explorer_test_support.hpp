// Filling a timetable database for the explorer tests: saves with a chosen
// time stamp, and short sailing rows of one day-route.
#pragma once

#include "core/gateway/timetable_store.hpp"
#include "support/sandbox.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace quellmar::core::testing {

// A departure with the fields the explorer looks at.
inline SailingRow departure(const std::string& time, const std::string& voyage, const std::string& code,
                            const std::string& status, const std::string& vessel = "Uthlande") {
    SailingRow row;
    row.departure_time = time;
    row.arrival_time = "";
    row.duration_min = 45;
    row.vessel_code = "UT";
    row.vessel_name = vessel;
    row.voyage_number = voyage;
    row.status_code = code;
    row.status = status;
    return row;
}

struct ExplorerDatabase {
    quellmar::testing::DataRootSandbox sandbox;
    std::filesystem::path db = sandbox.path() / "data" / "fahrplaene.sqlite3";

    void save(const std::string& day, const std::string& origin, const std::string& destination,
              const std::vector<SailingRow>& rows, const std::string& stamp = "2099-01-01T12:00:00+01:00",
              const std::string& source = "test-quelle") const {
        SaveTimetableHooks hooks;
        hooks.now = [stamp] { return stamp; };
        save_timetable(day, origin, destination, std::span<const SailingRow>(rows), source, db, hooks);
    }
};

}  // namespace quellmar::core::testing
