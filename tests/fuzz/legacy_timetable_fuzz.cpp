// fahrplan_7_tage.json is a file an older program (or a hand) wrote next to
// the code; the import must refuse a bad one whole and store a good one. The
// input is the file's content, imported into a scratch timetable database.
#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "core/database/initialize.hpp"
#include "core/explorer/legacy_timetable_import.hpp"
#include "core/explorer/timetable_queries.hpp"
#include "frame/errors.hpp"
#include "frame/json_text.hpp"
#include "fuzz_support.hpp"

using namespace quellmar;

namespace {

// More days only repeat the same work and make an input slow, not new.
constexpr std::int64_t MAX_FUZZ_DAYS = 14;
// The database is started afresh now and then so it stays small.
constexpr int RUNS_PER_DATABASE = 500;

std::filesystem::path file_path() { return fuzz::scratch_root() / core::LEGACY_TIMETABLE_FILE_NAME; }
std::filesystem::path database_path() { return fuzz::scratch_root() / "fahrplan.sqlite3"; }

bool too_many_days(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!document.is_object() || !document.contains("days")) return false;
    const auto days = frame::whole_number_value(document.at("days"));
    return days && *days > MAX_FUZZ_DAYS;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::isolate_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    if (too_many_days(text)) return 0;

    static int runs = 0;
    if (runs++ % RUNS_PER_DATABASE == 0) {
        std::filesystem::remove(database_path());
        core::initialize_database(database_path());
    }
    fuzz::write_file(file_path(), text);

    const core::TimetableDatabaseStatus before = core::timetable_database_status(database_path());
    try {
        const core::LegacyImportCounts counts = core::import_legacy_timetable(file_path(), database_path());
        QUELLMAR_FUZZ_CHECK(counts.departures >= 0 && counts.coverage >= 0);
        QUELLMAR_FUZZ_CHECK(counts.coverage % 12 == 0 && counts.coverage <= 12 * MAX_FUZZ_DAYS);
    } catch (const Error&) {
        // A refused file stores nothing at all.
        QUELLMAR_FUZZ_CHECK(core::timetable_database_status(database_path()) == before);
    }
    return 0;
}
