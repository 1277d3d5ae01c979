// Cost of the database steps that run at the start of nearly every data
// operation: initialising a file whose schema is already current, and
// opening a connection for one indexed read.
//
//   quellmar_database_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "core/database/connection.hpp"
#include "core/database/initialize.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace quellmar::core;

// A current file with a realistic handful of rows, in its own temporary folder.
class BenchFile {
public:
    // Builds a fresh file per benchmark: the schema is created first, then filled with sailings
    // and journeys, so the timed loops only ever see a current, populated file.
    BenchFile() {
        std::random_device random;
        // The random suffix keeps two runs from sharing a folder, and the folder is removed again
        // by the destructor.
        folder_ = fs::temp_directory_path() / fmt::format("quellmar-bench-{}", random());
        fs::create_directories(folder_);
        initialize_database(path());
        ClosingConnection connection = connect_db(path());
        // One prepared insert serves every row; the reset before each bind lets the same statement
        // run again.
        Statement sailing = connection.prepare(
            "INSERT INTO sailings (travel_date, origin, destination, departure_time, voyage_number, fetched_at, source) "
            "VALUES (?, ?, ?, ?, ?, '2025-06-01T08:00:00+02:00', 'online')");
        // 30 days times 14 hours (6 to 19) times two directions gives 840 sailings.
        for (int day = 1; day <= 30; ++day) {
            const std::string date = fmt::format("2025-06-{:02}", day);
            for (int hour = 6; hour < 20; ++hour) {
                const std::string time = fmt::format("{:02}:30", hour);
                sailing.reset();
                sailing.bind_all(date, "DEDAG", "DEWYK", time, fmt::format("V{}", hour)).run();
                sailing.reset();
                sailing.bind_all(date, "DEWYK", "DEDAG", time, fmt::format("R{}", hour)).run();
            }
        }
        // All 20 journeys share day, time and harbor names; only the key and booking number differ
        // between them.
        Statement journey = connection.prepare(
            "INSERT INTO booking_journeys (journey_key, booking_number, departure_date, departure_time, origin_name, "
            "destination_name, imported_at) VALUES (?, ?, '2025-06-10', '09:30', 'Dagebüll', 'Wyk / Föhr', '')");
        for (int i = 0; i < 20; ++i) {
            journey.reset();
            journey.bind_all(fmt::format("key-{}", i), fmt::format("B{}", i)).run();
        }
    }
    // Errors are swallowed so cleanup in a destructor never throws.
    ~BenchFile() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path path() const { return folder_ / "fahrplaene.sqlite3"; }

private:
    fs::path folder_;
};

void initialize_current_file(benchmark::State& state) {
    const BenchFile file;
    // The file is built outside the loop, so only the repeated initialisation of an already
    // current file is timed.
    for (auto _ : state) initialize_database(file.path());
}
BENCHMARK(initialize_current_file)->Unit(benchmark::kMicrosecond);

void connect_and_indexed_read(benchmark::State& state) {
    const BenchFile file;
    for (auto _ : state) {
        // The connection is created inside the loop, so opening and closing it is part of every
        // measured iteration.
        ClosingConnection connection = connect_db(file.path());
        Statement day = connection.prepare(
            "SELECT departure_time, voyage_number FROM sailings "
            "WHERE travel_date = ? AND origin = ? AND destination = ? ORDER BY departure_time");
        // One outward day of the fixture, which holds 14 matching rows, one per hour from 6 to 19.
        day.bind_all("2025-06-15", "DEDAG", "DEWYK");
        int rows = 0;
        while (day.step()) ++rows;
        // Keeps the row count alive so the read loop cannot be dropped.
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(connect_and_indexed_read)->Unit(benchmark::kMicrosecond);

}  // namespace
