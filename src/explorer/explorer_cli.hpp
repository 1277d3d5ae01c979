// The command line of quellmar-explorer: one subcommand per explorer or
// maintenance operation, each printing its result as JSON, so the functions
// can be used from scripts and checked from outside.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "frame/iso_time.hpp"

namespace quellmar::explorer {

inline constexpr int EXIT_FAILURE_STATUS = 1;
inline constexpr int EXIT_USAGE = 2;

// What a parsed subcommand runs; its result is printed as JSON.
using CommandAction = std::function<nlohmann::ordered_json()>;

// Every command group registers its subcommands here. `chosen` receives the
// action of the subcommand the user named.
struct CommandRegistry {
    CLI::App& root;
    CommandAction& chosen;

    // A subcommand of `parent` whose callback selects `action`.
    CLI::App* add(CLI::App& parent, const std::string& name, const std::string& description,
                  CommandAction action) const;
    // A group that only holds further subcommands.
    CLI::App* group(CLI::App& parent, const std::string& name, const std::string& description) const;
};

// Adds "--db PATH" to a subcommand; `fallback` names the default in the help.
void add_db_option(CLI::App& command, std::string& path, const std::string& fallback);

// A day given on the command line (YYYY-MM-DD and the other ISO forms);
// ValidationError for anything else. Empty gives none for the optional form.
frame::Date parse_day(const std::string& text);
std::optional<frame::Date> optional_day(const std::string& text);

// The database named by --db, or the explorer's timetable database.
std::filesystem::path explorer_db(const std::string& option);

// The path as UTF-8 text for JSON output.
std::string path_text(const std::filesystem::path& path);

// The command groups, one file each.
void add_database_commands(const CommandRegistry& registry);
void add_update_commands(const CommandRegistry& registry);
void add_scan_commands(const CommandRegistry& registry);
void add_timetable_commands(const CommandRegistry& registry);
void add_voyage_commands(const CommandRegistry& registry);

// Parses, runs and prints: 0 on success, 1 for a failure (German message on
// standard error), 2 for a usage error (usage text on standard error).
int run_explorer(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quellmar::explorer
