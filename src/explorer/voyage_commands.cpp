// voyage …: what the operator's voyage numbers say about the stored
// timetables — decoding, summaries with gaps, the family audit, connections.
#include "explorer/explorer_cli.hpp"

#include "core/explorer/voyage_numbers.hpp"

namespace quellmar::explorer {
namespace {

struct VoyageOptions {
    std::string db;
    std::string from;
    std::string number;
};

VoyageOptions options;

template <typename Record>
nlohmann::ordered_json list_json(const std::vector<Record>& records) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Record& record : records) list.push_back(core::to_json(record));
    return list;
}

}  // namespace

void add_voyage_commands(const CommandRegistry& registry) {
    options = {};
    const std::string fallback = "die Fahrplandatenbank";
    CLI::App* voyage = registry.group(registry.root, "voyage", "Auswertung der Fahrtnummern");

    CLI::App* info = registry.add(*voyage, "info", "Eine Fahrtnummer zerlegen",
                                  [] { return core::to_json(core::voyage_number_info(options.number)); });
    info->add_option("number", options.number, "Die Fahrtnummer, etwa F3005")->required();

    CLI::App* summaries = registry.add(*voyage, "summaries", "Fahrtnummern je Tag und Strecke mit Lücken", [] {
        return list_json(core::voyage_number_summaries(optional_day(options.from), explorer_db(options.db)));
    });
    summaries->add_option("--from", options.from, "Erster Tag (JJJJ-MM-TT)");
    add_db_option(*summaries, options.db, fallback);

    CLI::App* audit = registry.add(*voyage, "audit", "Fehlende Nummern je Nummernfamilie", [] {
        return list_json(core::voyage_number_audit(optional_day(options.from), explorer_db(options.db)));
    });
    audit->add_option("--from", options.from, "Erster Tag (JJJJ-MM-TT)");
    add_db_option(*audit, options.db, fallback);

    CLI::App* connections = registry.add(*voyage, "connections", "Die Anschlüsse einer Fahrtnummer", [] {
        return list_json(
            core::voyage_number_connections(options.number, optional_day(options.from), explorer_db(options.db)));
    });
    connections->add_option("number", options.number, "Die Fahrtnummer, etwa F3010")->required();
    connections->add_option("--from", options.from, "Erster Tag (JJJJ-MM-TT)");
    add_db_option(*connections, options.db, fallback);
}

}  // namespace quellmar::explorer
