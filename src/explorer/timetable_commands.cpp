// query, summaries, status, changes, decision, refresh, import-legacy,
// coverage, purge: the stored timetables searched, summarised and kept.
#include "explorer/explorer_cli.hpp"

#include "core/explorer/daily_route_summaries.hpp"
#include "core/explorer/full_scan_refresh.hpp"
#include "core/explorer/legacy_timetable_import.hpp"
#include "core/explorer/timetable_purge.hpp"
#include "core/explorer/timetable_queries.hpp"
#include "core/explorer/timetable_refresh.hpp"
#include "core/vocabulary/routes.hpp"

namespace quellmar::explorer {
namespace {

struct TimetableOptions {
    std::string db;
    std::string from;
    std::string to;
    std::string origin;
    std::string destination;
    std::string status_code;
    std::string text;
    std::string day;
    std::string file;
    std::int64_t limit = 0;
    bool changes_only = false;
    bool force = false;
};

TimetableOptions options;

std::filesystem::path db() { return explorer_db(options.db); }

// Days are checked here so a typing error fails clearly instead of
// matching nothing.
std::optional<std::string> day_text(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return frame::format_iso_date(parse_day(text));
}

std::optional<std::int64_t> limit_option() {
    return options.limit == 0 ? std::nullopt : std::optional<std::int64_t>(options.limit);
}

void add_range(CLI::App& command) {
    command.add_option("--from", options.from, "Erster Tag (JJJJ-MM-TT)");
    command.add_option("--to", options.to, "Letzter Tag (JJJJ-MM-TT)");
    command.add_option("--origin", options.origin, "Abfahrtshafen als Code, etwa DEDAG");
    command.add_option("--destination", options.destination, "Zielhafen als Code, etwa DEWYK");
}

void add_day_route(CLI::App& command) {
    command.add_option("day", options.day, "Reisetag (JJJJ-MM-TT)")->required();
    command.add_option("origin", options.origin, "Abfahrtshafen als Code, etwa DEDAG")->required();
    command.add_option("destination", options.destination, "Zielhafen als Code, etwa DEWYK")->required();
}

}  // namespace

void add_timetable_commands(const CommandRegistry& registry) {
    options = {};
    const std::string fallback = "die Fahrplandatenbank";
    CLI::App& root = registry.root;

    CLI::App* query = registry.add(root, "query", "Gespeicherte Abfahrten suchen", [] {
        core::SailingQuery filter;
        filter.from_day = day_text(options.from);
        filter.to_day = day_text(options.to);
        filter.origin = options.origin;
        filter.destination = options.destination;
        filter.status_code = options.status_code;
        filter.search_text = options.text;
        filter.changes_only = options.changes_only;
        filter.limit = limit_option();
        return core::sailings_to_json(core::query_sailings(filter, db()));
    });
    add_range(*query);
    query->add_option("--status", options.status_code, "Nur Abfahrten mit diesem Statuscode, etwa OVB");
    query->add_option("--text", options.text, "Suchtext in Schiff, Fahrtnummer, Status oder Quelle");
    query->add_flag("--changes-only", options.changes_only, "Nur Abfahrten mit einer Änderung");
    query->add_option("--limit", options.limit, "Höchstens so viele Abfahrten");
    add_db_option(*query, options.db, fallback);

    CLI::App* summaries = registry.add(root, "summaries", "Eine Zeile je Tag und Strecke", [] {
        core::RouteSummaryFilter filter;
        filter.from_day = day_text(options.from);
        filter.to_day = day_text(options.to);
        filter.origin = options.origin;
        filter.destination = options.destination;
        return core::route_summaries_to_json(core::daily_route_summaries(filter, db()));
    });
    add_range(*summaries);
    add_db_option(*summaries, options.db, fallback);

    CLI::App* status = registry.add(root, "status", "Umfang und Zeitraum der gespeicherten Fahrpläne",
                                    [] { return core::to_json(core::timetable_database_status(db())); });
    add_db_option(*status, options.db, fallback);

    CLI::App* changes = registry.add(root, "changes", "Die letzten Fahrplanänderungen", [] {
        return core::sailing_changes_to_json(core::get_sailing_changes(limit_option(), db()));
    });
    changes->add_option("--limit", options.limit, "Höchstens so viele Änderungen");
    add_db_option(*changes, options.db, fallback);

    CLI::App* decision = registry.add(root, "decision", "Ob ein Tag und eine Strecke neu geladen werden sollten", [] {
        const core::Direction direction = core::parse_route(options.origin + "-" + options.destination);
        return core::to_json(
            core::full_scan_refresh_decision(options.day, direction.origin, direction.destination, std::nullopt, db()));
    });
    add_day_route(*decision);
    add_db_option(*decision, options.db, fallback);

    CLI::App* refresh = registry.add(root, "refresh", "Einen Tag und eine Strecke mit dem Fahrplankonto laden", [] {
        return core::to_json(core::refresh_timetable(options.day, options.origin, options.destination, options.force,
                                                     std::nullopt, db()));
    });
    add_day_route(*refresh);
    refresh->add_flag("--force", options.force, "Auch laden, wenn der gespeicherte Stand frisch ist");
    add_db_option(*refresh, options.db, fallback);

    CLI::App* import = registry.add(root, "import-legacy", "Die ältere Fahrplandatei einlesen", [] {
        const std::filesystem::path file =
            options.file.empty() ? core::legacy_timetable_path() : std::filesystem::path(options.file);
        return core::to_json(core::import_legacy_timetable(file, db()));
    });
    import->add_option("file", options.file, "Die Datei (Vorgabe: fahrplan_7_tage.json im Programmordner)");
    add_db_option(*import, options.db, fallback);

    CLI::App* coverage = registry.add(root, "coverage", "Die Tage, für die eine Strecke gespeichert ist", [] {
        return core::coverage_dates_to_json(core::coverage_dates_for_route(options.origin, options.destination, db()));
    });
    coverage->add_option("origin", options.origin, "Abfahrtshafen als Code, etwa DEDAG")->required();
    coverage->add_option("destination", options.destination, "Zielhafen als Code, etwa DEWYK")->required();
    add_db_option(*coverage, options.db, fallback);

    CLI::App* purge = registry.add(root, "purge", "Fahrpläne vor einem Tag löschen",
                                   [] { return core::to_json(core::purge_timetable_before(options.day, db())); });
    purge->add_option("day", options.day, "Erster Tag, der bleibt (JJJJ-MM-TT)")->required();
    add_db_option(*purge, options.db, fallback);
}

}  // namespace quellmar::explorer
