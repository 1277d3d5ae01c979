// The installation identity and its two stored copies. Every call re-reads
// both copies and repairs whichever is missing or different, so deleting one
// of them never loses the identity.
#include "frame/identity.hpp"

#include "platform/atomic_file.hpp"

#include "frame/errors.hpp"
#include "frame/url.hpp"
#include "frame/utf8.hpp"
#include "frame/encoding.hpp"
#include "platform/registry.hpp"
#include "platform/system_paths.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quellmar::frame {
namespace {

// Building from a u8string makes the path treat the text as UTF-8 rather than the native narrow
// encoding.
std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// After each erase the search resumes at the same position, so every remaining occurrence is
// removed.
void erase_every(std::string& text, std::string_view part) {
    for (std::size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos)) {
        text.erase(pos, part.size());
    }
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects exactly 32 hex digits; lower-cases A–F and inserts dashes after 8, 12, 16 and 20 digits.
std::string canonical_form(const std::string& hex32) {
    std::string lower = hex32;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower.substr(0, 8) + '-' + lower.substr(8, 4) + '-' + lower.substr(12, 4) + '-' +
           lower.substr(16, 4) + '-' + lower.substr(20, 12);
}

// Missing, unreadable or non-ASCII files count as empty.
std::string read_ascii_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return {};
    std::string text = content.str();
    // Any byte of 0x80 or above makes the whole file count as empty, so it is treated like a
    // missing copy and rewritten.
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        return {};
    }
    return text;
}

// A crash while writing leaves the old identity or the new one, never a torn file.
void write_file(const std::filesystem::path& path, const std::string& content) {
    // Rethrows with a German sentence naming the file, but keeps the original error code.
    try {
        platform::replace_file_atomically(path, content);
    } catch (const std::system_error& failure) {
        const std::u8string name = path.u8string();
        throw std::system_error(failure.code(), "Die Datei " + std::string(name.begin(), name.end()) +
                                                    " kann nicht geschrieben werden");
    }
}

}  // namespace

// Off Windows the data root is used unchanged; on Windows an unset or empty LOCALAPPDATA falls
// back to home/AppData/Local.
std::filesystem::path product_dir_for(const LayoutFacts& facts, const std::optional<std::string>& local_app_data) {
    if (facts.system != System::windows) return data_root_for(facts);
    const std::filesystem::path base = (local_app_data && !local_app_data->empty())
                                           ? path_from_utf8(*local_app_data)
                                           : facts.home / "AppData" / "Local";
    return base / "Ostrevan" / "TidolinExplorer";
}

std::filesystem::path product_dir() {
    return product_dir_for(current_layout_facts(), platform::environment_variable("LOCALAPPDATA"));
}

std::filesystem::path installation_id_path() { return product_dir() / "installation-id.txt"; }

// Example: " {0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}\n" is trimmed, loses its braces and dashes,
// leaves 32 hex digits, and returns "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d".
std::string validate_installation_id(std::string_view candidate) {
    // The written forms accepted are those of Python's uuid.UUID(text), which
    // wrote the copies of earlier versions.
    std::string text = trim_unicode(candidate);
    // "urn:" and "uuid:" are removed wherever they occur, not only as a prefix.
    erase_every(text, "urn:");
    erase_every(text, "uuid:");
    const std::size_t first = text.find_first_not_of("{}");
    // Only braces at the two ends are stripped; a text made only of braces becomes empty.
    text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of("{}") - first + 1);
    erase_every(text, "-");
    if (text.size() != 32 || !std::all_of(text.begin(), text.end(), is_hex_digit)) return {};
    const std::string canonical = canonical_form(text);
    // In the dashed form, index 14 is the first digit of the third group (the version), and index
    // 19 is the first digit of the fourth group (the variant, which must be 8, 9, a or b).
    const char version = canonical[14];
    const char variant = canonical[19];
    if (version != '4' || (variant != '8' && variant != '9' && variant != 'a' && variant != 'b')) return {};
    return canonical;
}

std::string new_installation_id() { return new_uuid4(); }

// The lambdas hold their own string copies, because the string_views passed in need not outlive
// the returned RegistryCopy.
RegistryCopy user_registry_copy(std::string_view subkey, std::string_view value_name) {
    return RegistryCopy{
        [subkey = std::string(subkey), name = std::string(value_name)]() {
            return platform::read_user_registry_string(subkey, name);
        },
        [subkey = std::string(subkey), name = std::string(value_name)](const std::string& value) {
            platform::write_user_registry_string(subkey, name, value);
        }};
}

std::string get_installation_id(const std::filesystem::path& file_path, std::string_view registry_subkey,
                                std::string_view registry_value_name) {
    return get_installation_id(file_path, user_registry_copy(registry_subkey, registry_value_name));
}

std::string get_installation_id(const std::filesystem::path& file_path, const RegistryCopy& registry) {
    // A missing registry value (nullopt) reads as the empty text and so counts as invalid.
    const std::string registry_copy = validate_installation_id(registry.read().value_or(std::string()));
    const std::string file_copy = validate_installation_id(read_ascii_file(file_path));
    // The registry wins: it survives a user wiping the program's folder.
    const std::string identity = !registry_copy.empty() ? registry_copy
                                 : !file_copy.empty()   ? file_copy
                                                        : new_installation_id();
    // Creates the folder so that a first run, or a run after the folder was deleted, can write the
    // file.
    if (file_path.has_parent_path()) std::filesystem::create_directories(file_path.parent_path());
    // Compared in canonical form, so a copy in another accepted spelling stays untouched.
    if (file_copy != identity) write_file(file_path, identity + "\n");
    // This comes after the file write, so if that write throws, the registry is left unrepaired
    // for this call.
    if (registry_copy != identity) registry.write(identity);
    return identity;
}

// Throws ValidationError for an ID that does not validate; otherwise the canonical form is what
// goes into the address.
std::string url_with_installation_id(std::string_view url, std::string_view installation_id) {
    const std::string identity = validate_installation_id(installation_id);
    if (identity.empty()) throw ValidationError("Die Installations-ID ist keine UUID4.");
    UrlParts parts = split_url(url);
    QueryPairs pairs = parse_query_pairs(parts.query);
    // Every existing installation_id pair is dropped first, so the result holds exactly one,
    // placed last.
    std::erase_if(pairs, [](const auto& pair) { return pair.first == "installation_id"; });
    pairs.emplace_back("installation_id", identity);
    parts.query = encode_query_pairs(pairs);
    return join_url(parts);
}

}  // namespace quellmar::frame
