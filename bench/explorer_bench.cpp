// The explorer functions on a timetable database of one year for all twelve
// directions (about 4,400 day-routes, 50,000 sailings), created the way a
// user gets one: by importing an older timetable file.
//
//   quellmar_explorer_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "core/explorer/daily_route_summaries.hpp"
#include "core/explorer/legacy_timetable_import.hpp"
#include "core/explorer/timetable_queries.hpp"
#include "core/explorer/voyage_numbers.hpp"
#include "core/vocabulary/routes.hpp"
#include "frame/clock.hpp"
#include "frame/iso_time.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace quellmar::core;
namespace frame = quellmar::frame;

// Number of days written into the legacy import file.
constexpr int DAYS = 365;

// A temporary folder with a random name, removed with everything in it when the object is
// destroyed.
class BenchFolder {
public:
    BenchFolder() {
        std::random_device random;
        folder_ = fs::temp_directory_path() / fmt::format("quellmar-explorer-bench-{}", random());
        fs::create_directories(folder_);
    }
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path file(const std::string& name) const { return folder_ / name; }

private:
    fs::path folder_;
};

// A function-local static, created on first use and shared by every benchmark in this binary, so
// the year file and database are made only once.
BenchFolder& folder() {
    static BenchFolder instance;
    return instance;
}

// Tomorrow in local time, so every generated day lies in the future.
frame::Date first_day() { return frame::add_days(frame::local_datetime(frame::Clock::now()).date, 1); }

// 11 or 12 departures per day-route, voyage numbers of one family per
// direction pair (outward even, return odd), every ninth sold out.
fs::path year_file() {
    const fs::path path = folder().file("fahrplan_jahr.json");
    // An existing file is reused, so the JSON is written only once per folder.
    if (fs::exists(path)) return path;
    const frame::Date start = first_day();
    std::ofstream out(path, std::ios::binary);
    out << R"({"start_date": ")" << frame::format_iso_date(start) << R"(", "days": )" << DAYS
        << R"(, "source": "bench", "departures": [)";
    // Marks the first element so a comma is written before each later one.
    bool first = true;
    const auto& directions = all_directions();
    for (int day = 0; day < DAYS; ++day) {
        const std::string date = frame::format_iso_date(frame::add_days(start, day));
        for (std::size_t index = 0; index < directions.size(); ++index) {
            // Alternates between 11 and 12 by the parity of day plus direction index: day 0 gives
            // 11 for index 0 and 12 for index 1.
            const int count = 11 + (day + static_cast<int>(index)) % 2;
            for (int departure = 0; departure < count; ++departure) {
                // Starts at 05:00 with 80 minutes between departures, odd-index directions shifted
                // 40 minutes; departure 3 of index 1 gives 300 + 240 + 40 = 580, that is 09:40,
                // arriving 10:30.
                const int minutes = 5 * 60 + departure * 80 + static_cast<int>(index % 2) * 40;
                // Even-index directions get 1, 3, 5 and so on, odd-index ones 2, 4, 6; with 30 +
                // index / 2 in front, departure 2 of index 0 becomes F3005 on every day.
                const int sequence = departure * 2 + static_cast<int>(index % 2) + 1;
                // Day 0 departure 0, day 1 departure 8 and day 2 departure 7 are examples of
                // sold-out entries.
                const bool sold_out = (day + departure) % 9 == 0;
                out << (first ? "" : ",")
                    << fmt::format(R"({{"date": "{}", "origin": "{}", "destination": "{}", "departure_time": "{:02}:{:02}",)"
                                   R"( "arrival_time": "{:02}:{:02}", "duration_min": 50, "vessel": "UAL",)"
                                   R"( "vessel_name": "Uthlande", "voyage_number": "F{}{:02}",)"
                                   R"( "status_code": "{}", "status": "{}"}})",
                                   date, directions[index].origin, directions[index].destination, minutes / 60,
                                   minutes % 60, (minutes + 50) / 60, (minutes + 50) % 60, 30 + index / 2, sequence,
                                   sold_out ? "OVB" : "OK", sold_out ? "ausgebucht" : "Fährt / auswählbar");
                first = false;
            }
        }
    }
    out << "]}\n";
    return path;
}

// The imported year, made once and shared by the query benchmarks.
fs::path year_database() {
    // The lambda runs once, on the first query benchmark, before its timed loop; later calls
    // return the same imported file.
    static const fs::path db = [] {
        const fs::path path = folder().file("jahr.sqlite3");
        import_legacy_timetable(year_file(), path);
        return path;
    }();
    return db;
}

void BM_ImportLegacyYear(benchmark::State& state) {
    const fs::path file = year_file();
    int run = 0;
    for (auto _ : state) {
        // Each iteration imports into a new file name, so no import ever finds an existing
        // database.
        const fs::path db = folder().file(fmt::format("import-{}.sqlite3", run++));
        const LegacyImportCounts counts = import_legacy_timetable(file, db);
        state.counters["departures"] = static_cast<double>(counts.departures);
        state.counters["day_routes"] = static_cast<double>(counts.coverage);
        // The file removal is excluded from the measured time.
        state.PauseTiming();
        fs::remove(db);
        state.ResumeTiming();
    }
}
// A single iteration per repetition, since one import is measured in seconds.
BENCHMARK(BM_ImportLegacyYear)->Unit(benchmark::kSecond)->Iterations(1);

void BM_QuerySailingsWithText(benchmark::State& state) {
    const fs::path db = year_database();
    SailingQuery query;
    // Matches the third departure of the first direction on every day of the year.
    query.search_text = "F3005";
    query.limit = 1000;
    for (auto _ : state) benchmark::DoNotOptimize(query_sailings(query, db));
}
BENCHMARK(BM_QuerySailingsWithText)->Unit(benchmark::kMillisecond);

void BM_DailyRouteSummariesYear(benchmark::State& state) {
    const fs::path db = year_database();
    for (auto _ : state) {
        const auto summaries = daily_route_summaries({}, db);
        state.counters["rows"] = static_cast<double>(summaries.size());
    }
}
BENCHMARK(BM_DailyRouteSummariesYear)->Unit(benchmark::kMillisecond);

void BM_VoyageNumberSummaries(benchmark::State& state) {
    const fs::path db = year_database();
    for (auto _ : state) benchmark::DoNotOptimize(voyage_number_summaries(std::nullopt, db));
}
BENCHMARK(BM_VoyageNumberSummaries)->Unit(benchmark::kMillisecond);

void BM_VoyageNumberAudit(benchmark::State& state) {
    const fs::path db = year_database();
    for (auto _ : state) benchmark::DoNotOptimize(voyage_number_audit(std::nullopt, db));
}
BENCHMARK(BM_VoyageNumberAudit)->Unit(benchmark::kMillisecond);

}  // namespace
