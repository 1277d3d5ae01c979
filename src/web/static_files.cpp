/*
 * Maps a request path to a file under the static root and builds the 200 answer that serves it.
 * resolve_static decodes the path, checks the lexical result with is_inside, then checks the
 * resolved on-disk paths with really_inside before returning a file. Paths whose last component
 * has no dot fall back to index.html, so the front end's own routes load the app.
 * static_file_answer reads the file whole and sets type, length, security and cache headers.
 */
#include "web/static_files.hpp"

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "frame/url.hpp"
#include "platform/final_path.hpp"
#include "web/media_types.hpp"

namespace quellmar::web {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view STATIC_CSP =
    "default-src 'self'; connect-src 'self'; img-src 'self' data:; font-src 'self'; "
    "style-src 'self' 'unsafe-inline'; script-src 'self'; frame-ancestors 'none'";

// Compares whole path components, not text, so a root of /srv/app does not accept /srv/apple.
// candidate_it is dereferenced only after its end check.
bool is_inside(const fs::path& root, const fs::path& candidate) {
    auto root_it = root.begin();
    auto candidate_it = candidate.begin();
    for (; root_it != root.end(); ++root_it, ++candidate_it) {
        // A trailing separator shows up as an empty last component.
        if (root_it->empty() && std::next(root_it) == root.end()) return true;
        if (candidate_it == candidate.end() || *root_it != *candidate_it) return false;
    }
    return true;
}

bool is_existing_file(const fs::path& path) {
    // Any error, such as a missing file or denied access, counts as not a file.
    std::error_code ignored;
    return fs::is_regular_file(path, ignored);
}

// The file the system opens must lie below the folder the system opens as the
// root: a link or junction inside the root may point anywhere.
bool really_inside(const fs::path& root, const fs::path& file) {
    const std::optional<fs::path> real_root = platform::final_path(root);
    const std::optional<fs::path> real_file = platform::final_path(file);
    // If either path cannot be resolved, the file is refused.
    return real_root && real_file && is_inside(*real_root, *real_file);
}

}  // namespace

StaticResolution resolve_static(const fs::path& root, std::string_view target_path) {
    std::string relative = frame::percent_decode_utf8_lossy(target_path);
    // A NUL cannot name a file; the file system would cut the name there.
    if (relative.find('\0') != std::string::npos) return {StaticOutcome::not_found, {}};
    const auto first = relative.find_first_not_of('/');
    // Leading slashes are removed so the joined path stays below the root. For example, "/"
    // becomes empty and then index.html, and "docs/" becomes "docs/index.html".
    relative.erase(0, first == std::string::npos ? relative.size() : first);
    if (relative.empty()) relative = "index.html";
    else if (relative.back() == '/') relative += "index.html";

    const fs::path canonical_root = fs::weakly_canonical(fs::absolute(root));
    // weakly_canonical folds ".." even in parts that do not exist, so "a/../../x" lands beside the
    // root and fails is_inside.
    const fs::path candidate = fs::weakly_canonical(canonical_root / fs::path(relative));
    if (!is_inside(canonical_root, candidate)) return {StaticOutcome::forbidden, {}};

    if (is_existing_file(candidate)) {
        if (!really_inside(canonical_root, candidate)) return {StaticOutcome::forbidden, {}};
        return {StaticOutcome::file, candidate};
    }
    const auto last_slash = relative.rfind('/');
    const std::string_view last_component =
        std::string_view(relative).substr(last_slash == std::string::npos ? 0 : last_slash + 1);
    // For example, a missing "/bookings/42" has no dot and gets index.html, while a missing
    // "/app.js" is not_found.
    if (last_component.find('.') == std::string_view::npos) {
        const fs::path fallback = canonical_root / "index.html";
        if (is_existing_file(fallback)) {
            if (!really_inside(canonical_root, fallback)) return {StaticOutcome::forbidden, {}};
            return {StaticOutcome::file, fallback};
        }
    }
    return {StaticOutcome::not_found, {}};
}

HttpAnswer static_file_answer(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::system_error(errno, std::generic_category(), "Die Datei kann nicht gelesen werden");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::system_error(errno, std::generic_category(), "Die Datei kann nicht gelesen werden");

    const std::string name = file.filename().string();
    HttpAnswer answer;
    answer.status = 200;
    answer.header("Content-Type", content_type_for(name))
        .header("Content-Length", std::to_string(content.size()))
        .header("X-Content-Type-Options", "nosniff")
        .header("Content-Security-Policy", std::string(STATIC_CSP))
        .header("Cache-Control", name == "index.html" ? "no-cache" : "public, max-age=31536000, immutable");
    answer.body = std::move(content);
    return answer;
}

}  // namespace quellmar::web
