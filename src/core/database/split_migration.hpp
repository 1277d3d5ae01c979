// Carrying an older installation's single database file over into the two
// separate files (timetable and reservation), once, at start-up. The old
// file is only read and stays as it is.
#pragma once

#include "core/database/connection.hpp"
#include "core/database/database_files.hpp"
#include "core/database/statement.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace quellmar::core {

inline constexpr std::string_view ONLINE_SOURCE_TYPE = "online-readonly";

// Fields present depend on the case; to_json writes the present ones in
// this order.
struct SplitResult {
    std::optional<bool> legacy = std::nullopt;
    std::optional<bool> already_split = std::nullopt;
    std::optional<std::int64_t> timetable_rows = std::nullopt;
    std::optional<std::int64_t> online_journeys = std::nullopt;
};

// At every start: the split when neither new file exists, otherwise both
// files initialised and their database_role written ({already_split: true}).
SplitResult initialize_project_databases();

SplitResult migrate_split_databases(const std::filesystem::path& legacy_path = legacy_db_path());

// Copies the rows of one table (optionally those matching `where`, with
// `values` bound to its "?") over the columns both sides have, replacing
// colliding rows. Gives the number of rows read; 0 for a table the source lacks.
std::int64_t copy_rows(ClosingConnection& source, ClosingConnection& destination, std::string_view table,
                       std::string_view where = {}, const std::vector<Value>& values = {});

nlohmann::ordered_json to_json(const SplitResult& result);

}  // namespace quellmar::core
