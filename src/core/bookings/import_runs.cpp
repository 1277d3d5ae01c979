// Writing and reading the import_runs table.
#include "core/bookings/import_runs.hpp"

#include "core/database/connection.hpp"
#include "core/database/initialize.hpp"
#include "frame/clock.hpp"

namespace quellmar::core {

// An empty finished_at is stamped at write time. Every call inserts a new row; no existing run is
// changed.
void save_import_run(const ImportRun& run, const std::filesystem::path& db) {
    const std::string finished_at = run.finished_at.empty() ? frame::now_iso() : run.finished_at;
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    connection.execute(
        "INSERT INTO import_runs (source_type, source_ref, started_at, finished_at, records_seen, journeys_saved, note) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        run.source_type, run.source_ref, run.started_at, finished_at, run.records_seen, run.journeys_saved, run.note);
}

// The ORDER BY compares text, so the newest run comes first only while every stamp has the same
// ISO form; id DESC breaks ties toward the later-inserted run. There is no value when the source
// type has no runs.
std::optional<std::string> last_import_finished_at(std::string_view source_type, const std::filesystem::path& db) {
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    return connection.query_text(
        "SELECT finished_at FROM import_runs WHERE source_type = ? ORDER BY finished_at DESC, id DESC LIMIT 1",
        source_type);
}

}  // namespace quellmar::core
