// db status | integrity | backup | restore: the maintenance of one database
// file, for support and for scripts.
#include "explorer/explorer_cli.hpp"

#include "core/database/backup.hpp"
#include "core/database/database_files.hpp"
#include "core/database/integrity.hpp"

namespace quellmar::explorer {
namespace {

struct DatabaseOptions {
    std::string db;
    std::string label;
    std::string backup_dir;
    std::string source;

    std::filesystem::path path() const { return db.empty() ? core::db_path() : std::filesystem::path(db); }
};

}  // namespace

void add_database_commands(const CommandRegistry& registry) {
    // Filled by the parse, read by the action that runs after it.
    static DatabaseOptions options;
    options = {};
    const std::string fallback = "die Fahrplandatenbank " + path_text(core::db_path());

    CLI::App* db = registry.group(registry.root, "db", "Wartung einer Datenbankdatei");

    CLI::App* status = registry.add(*db, "status", "Zeilenzahlen, Journalmodus und letzter Import",
                                    [] { return core::to_json(core::database_status(options.path())); });
    add_db_option(*status, options.db, fallback);

    CLI::App* integrity = registry.add(*db, "integrity", "Integritäts- und Fremdschlüsselprüfung", [] {
        return core::to_json(core::database_integrity(options.path()));
    });
    add_db_option(*integrity, options.db, fallback);

    CLI::App* backup = registry.add(*db, "backup", "Eine konsistente Sicherungskopie anlegen", [] {
        const std::filesystem::path source = options.path();
        const std::string label = options.label.empty() ? path_text(source.stem()) : options.label;
        std::optional<std::filesystem::path> folder;
        if (!options.backup_dir.empty()) folder = std::filesystem::path(options.backup_dir);
        const std::filesystem::path copy = core::backup_database(source, label, folder);
        return nlohmann::ordered_json{{"database", path_text(source)}, {"backup", path_text(copy)}};
    });
    add_db_option(*backup, options.db, fallback);
    backup->add_option("--label", options.label, "Name der Sicherung (Vorgabe: Name der Datenbankdatei)");
    backup->add_option("--dir", options.backup_dir, "Ordner der Sicherung (Vorgabe: der Sicherungsordner)");

    CLI::App* restore = registry.add(*db, "restore", "Eine Sicherung zurückspielen (vorher wird gesichert)", [] {
        const std::filesystem::path target = options.path();
        const std::filesystem::path safety = core::restore_database(options.source, target);
        return nlohmann::ordered_json{{"database", path_text(target)}, {"restored_from", options.source},
                                      {"safety_backup", path_text(safety)}};
    });
    restore->add_option("source", options.source, "Die Sicherungsdatei")->required();
    add_db_option(*restore, options.db, fallback);
}

}  // namespace quellmar::explorer
