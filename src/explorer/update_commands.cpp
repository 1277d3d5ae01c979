// update check | decision: the version check from the command line, online
// (once a day unless forced) or from the stored state alone.
#include "explorer/explorer_cli.hpp"

#include "frame/update_check.hpp"

namespace quellmar::explorer {

void add_update_commands(const CommandRegistry& registry) {
    static bool force = false;
    force = false;

    CLI::App* update = registry.group(registry.root, "update", "Prüfung auf eine neue Programmversion");
    CLI::App* check = registry.add(*update, "check", "Die Online-Versionsdatei prüfen (höchstens einmal am Tag)", [] {
        frame::UpdateCheckOptions options;
        options.force = force;
        return frame::to_json(frame::check_for_updates(QUELLMAR_VERSION, options));
    });
    check->add_flag("--force", force, "Auch dann online prüfen, wenn heute schon geprüft wurde");
    registry.add(*update, "decision", "Die Entscheidung aus dem gespeicherten Stand, ohne Netz",
                 [] { return frame::to_json(frame::cached_update_decision(QUELLMAR_VERSION)); });
}

}  // namespace quellmar::explorer
