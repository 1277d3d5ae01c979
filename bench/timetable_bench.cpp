// Cost of the timetable store next to plain SQLite doing the same work under
// the same pragmas: a save of a covered 20-departure day-route, and reading
// one day-route from a reservation file with about 2,400 stored departures.
//
//   quellmar_timetable_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "core/database/connection.hpp"
#include "core/database/initialize.hpp"
#include "core/gateway/timetable_store.hpp"
#include "frame/clock.hpp"
#include "frame/iso_time.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <fmt/format.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quellmar::core;
namespace frame = quellmar::frame;

// Same pattern as the other benchmark folders: a random temporary folder removed with its contents
// on destruction.
class BenchFolder {
public:
    BenchFolder() {
        std::random_device random;
        folder_ = fs::temp_directory_path() / fmt::format("quellmar-bench-{}", random());
        fs::create_directories(folder_);
    }
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path file(const char* name) const { return folder_ / name; }

private:
    fs::path folder_;
};

// Departures 45 minutes apart from 05:00, arriving 50 minutes later; index 3 gives 135 minutes,
// that is 07:15, arriving 08:05. Every third row, starting with index 0, is sold out.
std::vector<SailingRow> day_route_rows(int count) {
    std::vector<SailingRow> rows;
    for (int index = 0; index < count; ++index) {
        SailingRow row;
        row.departure_time = fmt::format("{:02}:{:02}", 5 + index * 45 / 60, index * 45 % 60);
        row.arrival_time = fmt::format("{:02}:{:02}", 5 + (index * 45 + 50) / 60, (index * 45 + 50) % 60);
        row.duration_min = 50;
        row.vessel_code = "UAL";
        row.vessel_name = "Uthlande";
        // Voyage numbers 1000 upward, so the rows of one day-route never repeat a number.
        row.voyage_number = fmt::format("{}", 1000 + index);
        row.status_code = index % 3 == 0 ? "OVB" : "OK";
        row.status = index % 3 == 0 ? "ausgebucht" : "frei";
        rows.push_back(row);
    }
    return rows;
}

// A fixed day used only by the two save benchmarks.
constexpr const char* DAY = "2030-06-01";

void save_timetable_covered(benchmark::State& state) {
    const BenchFolder folder;
    const fs::path db = folder.file("reservierer.sqlite3");
    const std::vector<SailingRow> rows = day_route_rows(20);
    // The first save runs outside the loop, so each timed save finds the day-route already covered
    // with the same 20 rows.
    save_timetable(DAY, "DEDAG", "DEWYK", rows, "bench", db);
    for (auto _ : state) save_timetable(DAY, "DEDAG", "DEWYK", rows, "bench", db);
}
BENCHMARK(save_timetable_covered)->Unit(benchmark::kMicrosecond);

// The same statements in one transaction on a connection of its own, as
// every operation has: read the previous rows, delete, insert, update the
// coverage.
void bare_save_transaction(benchmark::State& state) {
    const BenchFolder folder;
    const fs::path db = folder.file("reservierer.sqlite3");
    const std::vector<SailingRow> rows = day_route_rows(20);
    save_timetable(DAY, "DEDAG", "DEWYK", rows, "bench", db);
    // Computed once, so every iteration writes the same timestamp and no clock reading is timed.
    const std::string stamp = frame::now_iso();
    for (auto _ : state) {
        ClosingConnection connection = connect_db(db);
        // The write lock is taken at the start of the transaction, before the first read.
        connection.begin_immediate();
        {
            Statement previous = connection.prepare(
                "SELECT * FROM sailings WHERE travel_date = ? AND origin = ? AND destination = ? ORDER BY id");
            previous.bind_all(DAY, "DEDAG", "DEWYK");
            int count = 0;
            while (previous.step()) ++count;
            benchmark::DoNotOptimize(count);
        }
        connection.execute("DELETE FROM sailings WHERE travel_date = ? AND origin = ? AND destination = ?", DAY,
                           "DEDAG", "DEWYK");
        Statement insert = connection.prepare(
            "INSERT INTO sailings (travel_date, origin, destination, departure_time, arrival_time, duration_min, "
            "vessel_code, vessel_name, voyage_number, status_code, status, last_changed_at, change_summary, "
            "fetched_at, source) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const SailingRow& row : rows) {
            // The single prepared insert is reset before each of the 20 rows is bound and run.
            insert.reset();
            insert.bind_all(DAY, "DEDAG", "DEWYK", row.departure_time, row.arrival_time, row.duration_min,
                            row.vessel_code, row.vessel_name, row.voyage_number, row.status_code, row.status, "", "",
                            stamp, "bench");
            insert.run();
        }
        // The upsert keeps one coverage row per day, origin and destination; the count 20 matches
        // the rows inserted above.
        connection.execute(
            "INSERT INTO timetable_coverage (travel_date, origin, destination, fetched_at, result_count, source) "
            "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (travel_date, origin, destination) DO UPDATE SET "
            "fetched_at = excluded.fetched_at, result_count = excluded.result_count, source = excluded.source",
            DAY, "DEDAG", "DEWYK", stamp, 20, "bench");
        // On a failed commit the benchmark is marked as failed and the loop stops instead of
        // timing further iterations.
        if (sqlite3_exec(connection.handle(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            state.SkipWithError("COMMIT failed");
            break;
        }
    }
}
BENCHMARK(bare_save_transaction)->Unit(benchmark::kMicrosecond);

struct BookedDayRoute {
    std::string day;
    std::string origin;
    std::string destination;
};

// 200 booked day-routes spread over two years around today, half of them
// past, each with 12 departures.
std::vector<BookedDayRoute> fill_reservation_file(const fs::path& db) {
    // The four routes are taken in turn by index modulo 4.
    static const std::pair<const char*, const char*> ROUTES[] = {
        {"DEDAG", "DEWYK"}, {"DEWYK", "DEDAG"}, {"DEDAG", "DEIAM"}, {"DEIAM", "DEDAG"}};
    const frame::Date today = frame::local_datetime(frame::Clock::now()).date;
    std::vector<BookedDayRoute> routes;
    for (int index = 0; index < 200; ++index) {
        // Index 0 gives -365 and index 99 gives -4, so the first hundred lie in the past; index
        // 100 gives +1 because of the added day, and index 199 gives +362, so none falls on today.
        const frame::Date day = frame::add_days(today, -365 + index * 730 / 200 + (index < 100 ? 0 : 1));
        const auto& [origin, destination] = ROUTES[index % 4];
        routes.push_back({frame::format_iso_date(day), origin, destination});
        // Each day-route gets 12 rows, so the file holds 200 times 12, that is 2,400 departures.
        save_timetable(routes.back().day, origin, destination, day_route_rows(12), "bench", db);
    }
    return routes;
}

void get_sailings_reservation_file(benchmark::State& state) {
    const BenchFolder folder;
    const fs::path db = folder.file("reservierer.sqlite3");
    const std::vector<BookedDayRoute> routes = fill_reservation_file(db);
    // Index 150 lies 183 days ahead (150 * 730 / 200 = 547, minus 365, plus 1) on the third route
    // pair.
    const BookedDayRoute& future = routes[150];
    for (auto _ : state) {
        std::vector<StoredSailing> sailings = get_sailings(future.day, future.origin, future.destination, db);
        // Keeps the result alive so the call is not optimised away.
        benchmark::DoNotOptimize(sailings.data());
    }
}
BENCHMARK(get_sailings_reservation_file)->Unit(benchmark::kMicrosecond);

// Prepares the statement anew on every call, so both select benchmarks include the prepare step.
void run_bare_select(ClosingConnection& connection, const BookedDayRoute& route) {
    Statement select = connection.prepare(
        "SELECT * FROM sailings WHERE travel_date = ? AND origin = ? AND destination = ? ORDER BY departure_time");
    select.bind_all(route.day, route.origin, route.destination);
    int count = 0;
    while (select.step()) ++count;
    benchmark::DoNotOptimize(count);
}

// The baseline of an operation: its own connection under the program's
// pragmas, the indexed select, closing.
void bare_indexed_select(benchmark::State& state) {
    const BenchFolder folder;
    const fs::path db = folder.file("reservierer.sqlite3");
    const std::vector<BookedDayRoute> routes = fill_reservation_file(db);
    for (auto _ : state) {
        ClosingConnection connection = connect_db(db);
        run_bare_select(connection, routes[150]);
    }
}
BENCHMARK(bare_indexed_select)->Unit(benchmark::kMicrosecond);

// For reference: the select alone on a connection kept open.
void bare_indexed_select_open_connection(benchmark::State& state) {
    const BenchFolder folder;
    const fs::path db = folder.file("reservierer.sqlite3");
    const std::vector<BookedDayRoute> routes = fill_reservation_file(db);
    // Opened once before the loop, so only prepare, bind and stepping are measured.
    ClosingConnection connection = connect_db(db);
    for (auto _ : state) run_bare_select(connection, routes[150]);
}
BENCHMARK(bare_indexed_select_open_connection)->Unit(benchmark::kMicrosecond);

}  // namespace
