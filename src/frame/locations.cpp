// The code-root and data-root rules. They take every fact as a value
// (LayoutFacts) so that the Windows and macOS rows can be checked on Linux too.
#include "frame/locations.hpp"

#include "frame/utf8.hpp"
#include "platform/system_paths.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <system_error>

namespace quellmar::frame {
namespace {

// Environment values and compile-time folders are UTF-8; a plain std::string
// would be read in the ANSI code page on Windows.
std::filesystem::path path_from_utf8(std::string_view text) {
    // Building the path from a u8string makes it read the bytes as UTF-8 on every system.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

bool is_release_folder_name(const std::filesystem::path& folder) {
    const std::u8string name = folder.filename().u8string();
    static constexpr std::u8string_view RELEASE = u8"release";
    // The size check comes first, so the three-iterator std::equal stays in bounds; each byte is
    // lowered and compared with the lowercase literal, so "Release" and "RELEASE" both match.
    return name.size() == RELEASE.size() &&
           std::equal(name.begin(), name.end(), RELEASE.begin(), [](char8_t a, char8_t b) {
               return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
           });
}

// "~" alone or "~/..." stands for the home folder; "~name" is left as it is.
std::filesystem::path expand_home(const std::string& text, const std::filesystem::path& home) {
    if (text == "~") return home;
    if (text.size() >= 2 && text[0] == '~' && text[1] == '/') {
        // Every slash after "~" is skipped so the rest is relative; an absolute right side would
        // make operator/ replace home. "~/docs" gives home/"docs", and "~/" or "~//" gives home.
        const std::size_t rest = text.find_first_not_of('/', 1);
        if (rest == std::string::npos) return home;
        return home / path_from_utf8(std::string_view(text).substr(rest));
    }
    return path_from_utf8(text);
}

bool is_within(const std::filesystem::path& child, const std::filesystem::path& parent) {
    // Whole elements are compared from the front, so "/a/b" lies within "/a" but "/ab" does not;
    // equal paths count as within.
    if (parent.empty() || child.empty()) return false;
    auto c = child.begin();
    for (auto p = parent.begin(); p != parent.end(); ++p, ++c) {
        // A trailing separator shows up as an empty last element.
        if (p->empty() && std::next(p) == parent.end()) return true;
        if (c == child.end() || *c != *p) return false;
    }
    return true;
}

std::filesystem::path canonical_or_absolute(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path result = std::filesystem::weakly_canonical(path, error);
    // The error code is cleared when absolute succeeds, so the input path comes back only when
    // both calls fail.
    if (error) result = std::filesystem::absolute(path, error);
    return error ? path : result;
}

// The parts of the facts that cannot change while the process runs.
struct FixedFacts {
    Layout layout = Layout::development;
    std::filesystem::path source_dir;
    std::filesystem::path executable_dir;
    std::optional<std::filesystem::path> resource_dir;
};

FixedFacts detect_fixed_facts() {
    FixedFacts facts;
    // Both folders come from compile-time macros and are resolved once, so the comparisons below
    // see the same form as the canonical executable folder.
    facts.source_dir = canonical_or_absolute(path_from_utf8(QUELLMAR_SOURCE_DIR));
    const std::filesystem::path build_dir = canonical_or_absolute(path_from_utf8(QUELLMAR_BUILD_DIR));

    std::filesystem::path executable;
    try {
        executable = platform::executable_path();
    } catch (const std::exception&) {
        // Without an executable path the program can only be a development run.
    }
    if (!executable.empty()) {
        std::error_code error;
        std::filesystem::path canonical = std::filesystem::canonical(executable, error);
        // canonical resolves symbolic links, so the folder is where the file really lies; if it
        // fails, the path as given is used.
        facts.executable_dir = (error ? executable : canonical).parent_path();
    }

    // An executable inside the build or source tree, or one whose place is unknown, means a
    // development run.
    const bool development = facts.executable_dir.empty() ||
                             is_within(facts.executable_dir, build_dir) ||
                             is_within(facts.executable_dir, facts.source_dir);
    facts.layout = development ? Layout::development : Layout::installed;

    if (!facts.executable_dir.empty()) {
        // E.g. /usr/bin gives /usr/share/quellmar after canonical; the folder is recorded only
        // when it exists and resolves.
        const std::filesystem::path resources = facts.executable_dir / ".." / "share" / "quellmar";
        std::error_code error;
        if (std::filesystem::is_directory(resources, error)) {
            std::filesystem::path canonical = std::filesystem::canonical(resources, error);
            if (!error) facts.resource_dir = canonical;
        }
    }
    return facts;
}

}  // namespace

std::filesystem::path code_root_for(const LayoutFacts& facts) {
    // An installed run without a resource folder falls back to the executable's folder.
    if (facts.layout == Layout::development) return facts.source_dir;
    if (facts.resource_dir) return *facts.resource_dir;
    return facts.executable_dir;
}

std::filesystem::path data_root_for(const LayoutFacts& facts) {
    // A blank override counts as unset; a non-blank one is used as given, untrimmed.
    if (facts.data_root_override && !trim_unicode(*facts.data_root_override).empty()) {
        return path_from_utf8(*facts.data_root_override);
    }
    // Development runs keep data beside the sources on every system.
    if (facts.layout == Layout::development) return facts.source_dir;
    switch (facts.system) {
        case System::windows: {
            // A build started from its Release folder keeps using the settings
            // of the folder above it.
            if (is_release_folder_name(facts.executable_dir)) {
                const std::filesystem::path parent = facts.executable_dir.parent_path();
                std::error_code error;
                // Any error while checking counts as no file.
                if (std::filesystem::is_regular_file(parent / "faehre_config.json", error)) return parent;
            }
            return facts.executable_dir;
        }
        case System::macos:
            return facts.home / "Library" / "Application Support" / "Ostrevan" / "Quellmar";
        case System::other:
            break;
    }
    std::filesystem::path base;
    // A missing or blank XDG_DATA_HOME falls back to ~/.local/share; a value may start with "~",
    // e.g. "~/data" with home /home/u gives /home/u/data/Ostrevan/Quellmar.
    const std::string xdg = facts.xdg_data_home ? trim_unicode(*facts.xdg_data_home) : std::string();
    if (xdg.empty()) {
        base = facts.home / ".local" / "share";
    } else {
        base = expand_home(xdg, facts.home);
    }
    return base / "Ostrevan" / "Quellmar";
}

LayoutFacts current_layout_facts() {
    // The static is built once, on the first call; home and the environment variables are read
    // again on every call, so later changes are seen.
    static const FixedFacts fixed = detect_fixed_facts();
    LayoutFacts facts;
    facts.layout = fixed.layout;
#if defined(_WIN32)
    facts.system = System::windows;
#elif defined(__APPLE__)
    facts.system = System::macos;
#else
    facts.system = System::other;
#endif
    facts.source_dir = fixed.source_dir;
    facts.executable_dir = fixed.executable_dir;
    facts.resource_dir = fixed.resource_dir;
    facts.home = platform::home_directory();
    facts.xdg_data_home = platform::environment_variable("XDG_DATA_HOME");
    facts.data_root_override = platform::environment_variable("QUELLMAR_DATA_ROOT");
    return facts;
}

// Each of these three calls gathers the facts afresh.
Layout current_layout() { return current_layout_facts().layout; }

std::filesystem::path code_root() { return code_root_for(current_layout_facts()); }

std::filesystem::path data_root() { return data_root_for(current_layout_facts()); }

}  // namespace quellmar::frame
