#include "explorer/explorer_cli.hpp"

#include <exception>
#include <regex>

#include "core/database/database_files.hpp"
#include "frame/errors.hpp"
#include "frame/utf8.hpp"

namespace quellmar::explorer {

CLI::App* CommandRegistry::add(CLI::App& parent, const std::string& name, const std::string& description,
                               CommandAction action) const {
    CLI::App* command = parent.add_subcommand(name, description);
    command->group("Befehle");
    command->set_help_flag("-h,--help", "Diese Hilfe zeigen");
    CommandAction* target = &chosen;
    command->callback([target, action = std::move(action)] { *target = action; });
    return command;
}

CLI::App* CommandRegistry::group(CLI::App& parent, const std::string& name, const std::string& description) const {
    CLI::App* command = parent.add_subcommand(name, description);
    command->group("Befehle");
    command->set_help_flag("-h,--help", "Diese Hilfe zeigen");
    command->require_subcommand(1);
    return command;
}

void add_db_option(CLI::App& command, std::string& path, const std::string& fallback) {
    command.add_option("--db", path, "Datenbankdatei (Vorgabe: " + fallback + ")");
}

frame::Date parse_day(const std::string& text) {
    if (const auto day = frame::parse_iso_date(text)) return *day;
    throw ValidationError("\u201E" + frame::sanitize_utf8(text) + "\u201C ist kein gültiges Datum (JJJJ-MM-TT).");
}

std::optional<frame::Date> optional_day(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return parse_day(text);
}

std::filesystem::path explorer_db(const std::string& option) {
    return option.empty() ? core::explorer_db_path() : std::filesystem::path(option);
}

std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

namespace {

void german_labels(CLI::App& app) {
    app.get_formatter()->label("OPTIONS", "OPTIONEN");
    app.get_formatter()->label("SUBCOMMAND", "BEFEHL");
    app.get_formatter()->label("SUBCOMMANDS", "BEFEHLE");
    app.get_formatter()->label("POSITIONALS", "ARGUMENTE");
    app.get_formatter()->label("Usage", "Aufruf");
    app.get_formatter()->label("REQUIRED", "PFLICHT");
    app.get_formatter()->label("Options", "Optionen");
    app.option_defaults()->group("Optionen");  // subcommands inherit it
    app.get_formatter()->label("Subcommands", "Befehle");
    app.get_formatter()->label("Positionals", "Argumente");
}

// The innermost subcommand the user reached, for a usage text that fits.
const CLI::App* innermost(const CLI::App& app) {
    for (const CLI::App* sub : app.get_subcommands()) return innermost(*sub);
    return &app;
}

std::string usage_message(const CLI::ParseError& error, const CLI::App& reached) {
    const std::string text = error.what();
    if (text == "A subcommand is required") {
        const std::vector<std::string> rest = reached.remaining();
        return rest.empty() ? "Ein Befehl fehlt." : "Unbekannter Befehl: " + rest.front();
    }
    static const std::regex missing("^(\\S+) is required$");
    static const std::regex unexpected("^The following arguments? (?:was|were) not expected: (.*)$");
    std::smatch match;
    if (std::regex_match(text, match, missing)) return "Das Argument \u201E" + match[1].str() + "\u201C fehlt.";
    if (std::regex_match(text, match, unexpected)) return "Unerwartetes Argument: " + match[1].str();
    return text;
}

}  // namespace

int run_explorer(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    CLI::App app{"Fahrplan-Explorer von Quellmar: Abfragen, Auswertungen und Wartung der Fahrplandatenbank. "
                 "Jedes Ergebnis wird als JSON ausgegeben.",
                 "quellmar-explorer"};
    german_labels(app);
    app.set_help_flag("-h,--help", "Diese Hilfe zeigen");
    app.require_subcommand(1);

    CommandAction chosen;
    const CommandRegistry registry{app, chosen};
    add_database_commands(registry);
    add_update_commands(registry);
    add_timetable_commands(registry);
    add_scan_commands(registry);
    add_voyage_commands(registry);

    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << innermost(app)->help();
        return 0;
    } catch (const CLI::ParseError& error) {
        const CLI::App* reached = innermost(app);
        err << reached->help() << "Fehler: " << usage_message(error, *reached) << '\n';
        return EXIT_USAGE;
    }
    if (!chosen) {
        err << innermost(app)->help();
        return EXIT_USAGE;
    }

    try {
        const nlohmann::ordered_json result = chosen();
        out << result.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
        return 0;
    } catch (const std::exception& error) {
        err << frame::sanitize_utf8(error.what()) << '\n';
        return EXIT_FAILURE_STATUS;
    }
}

}  // namespace quellmar::explorer
