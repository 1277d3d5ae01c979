// scan …: planning a scan of date ranges and the bookkeeping a scanner does
// while it works the items off.
#include "explorer/explorer_cli.hpp"

#include "core/explorer/scan_jobs.hpp"

namespace quellmar::explorer {
namespace {

struct ScanOptions {
    std::string db;
    std::string kind;
    std::string from;
    std::string to;
    std::string job_id;
    std::string status;
    std::string day;
    std::string error;
    std::int64_t sequence_no = 0;
    std::int64_t result_count = 0;
    std::int64_t attempts = 0;
    double stale_hours = 2.0;
};

ScanOptions options;

nlohmann::ordered_json items_json(const std::vector<core::ScanItem>& items) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& item : items) list.push_back(core::to_json(item));
    return list;
}

std::filesystem::path db() { return explorer_db(options.db); }

}  // namespace

void add_scan_commands(const CommandRegistry& registry) {
    options = {};
    const std::string fallback = "die Fahrplandatenbank";
    CLI::App* scan = registry.group(registry.root, "scan", "Scanaufträge über Datumsbereiche");

    CLI::App* create = registry.add(*scan, "create", "Einen Scanauftrag anlegen (je Tag und Richtung ein Eintrag)", [] {
        return core::to_json(core::create_scan_job(options.kind, parse_day(options.from), parse_day(options.to), db()));
    });
    create->add_option("kind", options.kind, "Art: full, update, archive oder boundary")->required();
    create->add_option("from", options.from, "Erster Tag (JJJJ-MM-TT)")->required();
    create->add_option("to", options.to, "Letzter Tag (JJJJ-MM-TT)")->required();
    add_db_option(*create, options.db, fallback);

    CLI::App* show = registry.add(*scan, "show", "Einen Scanauftrag zeigen",
                                  [] { return core::to_json(core::get_scan_job(options.job_id, db())); });
    show->add_option("job_id", options.job_id, "Kennung des Auftrags")->required();
    add_db_option(*show, options.db, fallback);

    CLI::App* latest = registry.add(*scan, "latest", "Den zuletzt geänderten unfertigen Auftrag zeigen (oder null)", [] {
        const auto job = core::latest_incomplete_scan_job(options.kind, db());
        return job ? core::to_json(*job) : nlohmann::ordered_json(nullptr);
    });
    latest->add_option("--kind", options.kind, "Nur Aufträge dieser Art");
    add_db_option(*latest, options.db, fallback);

    CLI::App* pause = registry.add(*scan, "pause-stale", "Verwaiste laufende Aufträge pausieren", [] {
        const auto stale = std::chrono::duration_cast<frame::Clock::duration>(
            std::chrono::duration<double, std::ratio<3600>>(options.stale_hours));
        return nlohmann::ordered_json{{"paused", core::pause_stale_running_scan_jobs(stale, std::nullopt, db())}};
    });
    pause->add_option("--hours", options.stale_hours, "Stunden ohne Änderung, ab denen ein Auftrag als verwaist gilt (Vorgabe 2)")
        ->check(CLI::NonNegativeNumber);
    add_db_option(*pause, options.db, fallback);

    CLI::App* pending = registry.add(*scan, "pending", "Die offenen Einträge eines Auftrags",
                                     [] { return items_json(core::pending_scan_items(options.job_id, db())); });
    pending->add_option("job_id", options.job_id, "Kennung des Auftrags")->required();
    add_db_option(*pending, options.db, fallback);

    CLI::App* item = registry.add(*scan, "item", "Das Ergebnis eines Eintrags festhalten", [] {
        return core::to_json(core::update_scan_item(options.job_id, options.sequence_no, options.status,
                                                    options.result_count, options.attempts, options.error, db()));
    });
    item->add_option("job_id", options.job_id, "Kennung des Auftrags")->required();
    item->add_option("sequence_no", options.sequence_no, "Nummer des Eintrags")->required();
    item->add_option("status", options.status, "pending, done oder failed")->required();
    item->add_option("--count", options.result_count, "Zahl der gefundenen Abfahrten");
    item->add_option("--attempts", options.attempts, "Zahl der Versuche");
    item->add_option("--error", options.error, "Fehlermeldung");
    add_db_option(*item, options.db, fallback);

    CLI::App* status = registry.add(*scan, "status", "Den Status eines Auftrags setzen", [] {
        return core::to_json(
            core::set_scan_job_status(options.job_id, options.status, optional_day(options.day), options.error, db()));
    });
    status->add_option("job_id", options.job_id, "Kennung des Auftrags")->required();
    status->add_option("status", options.status, "pending, running, paused, completed oder completed_with_errors")
        ->required();
    status->add_option("--end", options.day, "Tatsächlicher letzter Tag (JJJJ-MM-TT)");
    status->add_option("--error", options.error, "Fehlermeldung");
    add_db_option(*status, options.db, fallback);

    CLI::App* cut = registry.add(*scan, "cut", "Einen Auftrag am ersten unveröffentlichten Tag kürzen", [] {
        return core::to_json(core::truncate_scan_job_at_unpublished_day(options.job_id, parse_day(options.day), db()));
    });
    cut->add_option("job_id", options.job_id, "Kennung des Auftrags")->required();
    cut->add_option("day", options.day, "Erster Tag ohne veröffentlichten Fahrplan (JJJJ-MM-TT)")->required();
    add_db_option(*cut, options.db, fallback);
}

}  // namespace quellmar::explorer
