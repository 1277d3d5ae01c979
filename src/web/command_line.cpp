/*
 * Parses the command line with CLI11, with German labels and help texts and the options bound to a
 * CommandLine. The port is read as text and checked after parsing. A help request writes the help
 * to out and ends with status 0. Every usage error writes the help and a message to err and ends
 * with status 2.
 */
#include "web/command_line.hpp"

#include <ostream>

#include <CLI/CLI.hpp>

#include "frame/numbers.hpp"
#include "frame/utf8.hpp"

namespace quellmar::web {
namespace {

constexpr int EXIT_USAGE = 2;
const char* const PORT_RANGE_MESSAGE = "Der Port muss zwischen 1024 und 65535 liegen.";

CommandLineOutcome usage_error(const CLI::App& app, std::ostream& err, const std::string& message) {
    err << app.help() << "Fehler: " << message << '\n';
    return {std::nullopt, EXIT_USAGE};
}

}  // namespace

CommandLineOutcome parse_command_line(const std::vector<std::string>& arguments, std::ostream& out,
                                      std::ostream& err) {
    CLI::App app{"Quellmar zeigt Ihre gebuchten Fährfahrten zu den nordfriesischen Inseln im Browser "
                 "und meldet, wenn ausgebuchte Abfahrten wieder frei werden.",
                 "quellmar"};
    app.get_formatter()->label("OPTIONS", "OPTIONEN");
    app.get_formatter()->label("Usage", "Aufruf");
    app.set_help_flag("-h,--help", "Diese Hilfe zeigen und beenden");
    // The port is bound as text and converted below, so a non-number is reported with this
    // program's own message.
    std::string port_text = std::to_string(DEFAULT_PORT);
    CommandLine options;
    app.add_option("--port", port_text, "Port des lokalen Servers (1024 bis 65535, Vorgabe 8765)");
    app.add_option("--frontend-url", options.frontend_url,
                   "Adresse, die im Browser geöffnet wird (Vorgabe: die Startseite des lokalen Servers)");
    app.add_flag("--no-browser", options.no_browser, "Den Browser nicht öffnen");
    app.add_flag("--client-check", options.client_check,
                 "Einmal die fälligen Wünsche prüfen und beenden, ohne Server (für die geplante Aufgabe)");

    // CLI11's vector overload of parse expects the arguments in reverse order, last one first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return {std::nullopt, 0};
    } catch (const CLI::ParseError& error) {
        return usage_error(app, err, error.what());
    }

    const auto port = frame::parse_whole_number(port_text);
    if (!port) return usage_error(app, err, "Der Wert von --port ist keine ganze Zahl: " + port_text);
    // Low ports are refused too: "--port 80" ends with the range message and status 2.
    if (*port < 1024 || *port > 65535) return usage_error(app, err, PORT_RANGE_MESSAGE);
    options.port = static_cast<int>(*port);
    return {options, 0};
}

std::string frontend_address(const CommandLine& options) {
    std::string address = frame::trim_unicode(options.frontend_url);
    if (address.empty()) address = "http://127.0.0.1:" + std::to_string(options.port) + "/";
    return address;
}

}  // namespace quellmar::web
