// The front end's static files: which file a GET path names, kept inside the
// static root whatever the path says (percent-encoded "..", links out).
#pragma once

#include <filesystem>
#include <string_view>

#include "web/http_answer.hpp"

namespace quellmar::web {

enum class StaticOutcome { file, forbidden, not_found };

struct StaticResolution {
    StaticOutcome outcome = StaticOutcome::not_found;
    std::filesystem::path file;  // set for StaticOutcome::file
};

// `target_path` is the request path without its query.
StaticResolution resolve_static(const std::filesystem::path& root, std::string_view target_path);

// The 200 answer for a resolved file (read whole); fails with the system's
// error when it cannot be read.
HttpAnswer static_file_answer(const std::filesystem::path& file);

}  // namespace quellmar::web
