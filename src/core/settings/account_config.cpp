// Reading, checking and writing the settings file. Reading is lenient in the
// ways older versions wrote or users edited the file; writing always produces
// the one canonical form.
#include "core/settings/account_config.hpp"

#include "core/vocabulary/watch_intervals.hpp"
#include "frame/errors.hpp"
#include "frame/json_text.hpp"
#include "frame/locations.hpp"
#include "platform/atomic_file.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

namespace quellmar::core {
namespace {

using nlohmann::ordered_json;

#ifdef _WIN32
// Used only by config_file_text, so the written file gets the platform's line ends; reading
// accepts both kinds, because JSON treats the carriage return as whitespace.
constexpr std::string_view LINE_END = "\r\n";
#else
constexpr std::string_view LINE_END = "\n";
#endif

// A file that starts with these bytes has them stripped in parse_file before parsing, so the
// parser never sees them.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Copies the bytes of the path's UTF-8 form into a plain string, so error messages show the path
// the same way whatever the narrow code page is.
std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A code of 0 is replaced by EIO so that the thrown error never carries the "no error" code; the
// verb passed in completes the message ("gelesen", "angelegt", "geschrieben").
[[noreturn]] void fail_file(const std::filesystem::path& path, int code, std::string_view what) {
    throw std::system_error(code != 0 ? code : EIO, std::generic_category(),
                            "Die Einstellungsdatei " + path_text(path) + " kann nicht " + std::string(what) +
                                " werden");
}

std::string read_file(const std::filesystem::path& path) {
    // Cleared first so a failed open reports its own errno and not one left behind by an earlier
    // call.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) fail_file(path, errno, "gelesen");
    std::string text;
    char buffer[4096];
    // The last read of a file falls short and returns false, but gcount still holds the tail. For
    // a 5000-byte file the first pass appends 4096 bytes, the second 904, and the third ends the
    // loop with gcount 0.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    // A folder opens but cannot be read: the read error leaves the badbit.
    if (in.bad()) fail_file(path, errno, "gelesen");
    return text;
}

// The target always holds either its old or its new full content.
void replace_file(const std::filesystem::path& path, std::string_view content) {
    // A bare file name has an empty parent, which means the current folder; it is not created.
    const std::filesystem::path folder = path.parent_path();
    std::error_code error;
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
        // A folder that cannot be created is reported with the settings file's path, not the
        // folder's.
        if (error) fail_file(path, error.value(), "angelegt");
    }
    try {
        platform::replace_file_atomically(path, content);
    } catch (const std::system_error& failure) {
        // Keeps the platform error code but replaces the message with one that names the settings
        // file.
        fail_file(path, failure.code().value(), "geschrieben");
    }
}

ordered_json parse_file(const std::filesystem::path& path) {
    std::string text = read_file(path);
    // Only one leading mark is removed; error positions below are counted in the text without it.
    if (text.starts_with(BYTE_ORDER_MARK)) text.erase(0, BYTE_ORDER_MARK.size());
    try {
        return ordered_json::parse(text);
    } catch (const ordered_json::parse_error& error) {
        // Position of the offending byte as line and column, counted from 1.
        const std::size_t offset = std::min<std::size_t>(error.byte > 0 ? error.byte - 1 : 0, text.size());
        const std::string_view before = std::string_view(text).substr(0, offset);
        const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        const std::size_t last_break = before.rfind('\n');
        const std::size_t column = last_break == std::string_view::npos ? offset + 1 : offset - last_break;
        throw ValidationError("Die Einstellungsdatei " + path_text(path) + " enthält kein gültiges JSON (Zeile " +
                              std::to_string(line) + ", Spalte " + std::to_string(column) + ").");
    } catch (const ordered_json::out_of_range&) {
        // The parser's refusal of a number such as 1e400 carries no position.
        throw ValidationError("Die Einstellungsdatei " + path_text(path) +
                              " enthält eine Zahl außerhalb des darstellbaren Bereichs.");
    }
}

// Returns null for a missing key, so callers can tell absent from present. The object must be a
// JSON object; load_config checks this before any lookup.
const ordered_json* member(const ordered_json& object, std::string_view key) {
    const auto it = object.find(std::string(key));
    return it == object.end() ? nullptr : &*it;
}

std::string text_setting(const ordered_json& object, std::string_view key) {
    const ordered_json* value = member(object, key);
    // A missing or falsy value gives an empty string, which validate then rejects as an
    // unconfigured account; any other value is turned into text by frame::python_text.
    if (!value || !frame::is_truthy(*value)) return {};
    return frame::python_text(*value);
}

std::int64_t whole_number_setting(const std::filesystem::path& path, const ordered_json& object,
                                  std::string_view key, std::int64_t missing) {
    const ordered_json* value = member(object, key);
    // Only a missing key falls back to the default. A present value that frame::whole_number_value
    // does not accept throws, naming the key.
    if (!value) return missing;
    if (const auto number = frame::whole_number_value(*value)) return *number;
    throw ValidationError("In der Einstellungsdatei " + path_text(path) + " ist \u201E" + std::string(key) +
                          "\u201C keine ganze Zahl.");
}

bool flag_setting(const ordered_json& object, std::string_view key) {
    const ordered_json* value = member(object, key);
    // A missing key means false; otherwise the value's truthiness decides.
    return value && frame::is_truthy(*value);
}

std::string json_string(const std::string& text) {
    // ensure_ascii is false, so non-ASCII characters are written as themselves; invalid UTF-8
    // bytes are replaced instead of making dump throw.
    return ordered_json(text).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace

AccountConfig::AccountConfig(std::string schedule_credential_target, std::string booking_credential_target,
                             std::int64_t booking_history_days, std::int64_t watch_interval_minutes,
                             bool expert_mode, bool for_me_mode)
    : schedule_credential_target_(std::move(schedule_credential_target)),
      booking_credential_target_(std::move(booking_credential_target)),
      booking_history_days_(booking_history_days),
      watch_interval_minutes_(watch_interval_minutes),
      expert_mode_(expert_mode),
      for_me_mode_(for_me_mode) {}

void AccountConfig::validate() const {
    // The checks run in this order, so the first rule broken decides the message, and a range
    // check is never reached while a target is missing.
    if (schedule_credential_target_.empty()) throw ValidationError("Das Fahrplankonto ist nicht konfiguriert.");
    if (booking_credential_target_.empty()) throw ValidationError("Das Buchungskonto ist nicht konfiguriert.");
    if (schedule_credential_target_ == booking_credential_target_) {
        throw ValidationError(
            "Fahrplan- und Buchungskonto müssen verschiedene Windows-Anmeldeinformationsziele sein.");
    }
    // Both ends are allowed: 0 and 3650 pass, while -1 and 3651 fail.
    if (booking_history_days_ < 0 || booking_history_days_ > MAX_BOOKING_HISTORY_DAYS) {
        throw ValidationError("Die Zahl der sichtbaren vergangenen Tage muss zwischen 0 und 3650 liegen.");
    }
    if (!is_allowed_watch_interval(watch_interval_minutes_)) {
        throw ValidationError("Das Prüfintervall ist nicht freigegeben.");
    }
}

AccountConfig default_config() {
    // The remaining fields take the constructor defaults: 7 days, 1440 minutes and both modes off.
    return AccountConfig(std::string(DEFAULT_SCHEDULE_CREDENTIAL_TARGET),
                         std::string(DEFAULT_BOOKING_CREDENTIAL_TARGET));
}

std::filesystem::path config_path() { return frame::data_root() / CONFIG_FILE_NAME; }

std::string config_file_text(const AccountConfig& config) {
    // Strings are escaped by json_string and numbers written by std::to_string; the array order is
    // the key order of the file.
    const std::pair<std::string_view, std::string> members[] = {
        {"schedule_credential_target", json_string(config.schedule_credential_target())},
        {"booking_credential_target", json_string(config.booking_credential_target())},
        {"booking_history_days", std::to_string(config.booking_history_days())},
        {"watch_interval_minutes", std::to_string(config.watch_interval_minutes())},
        {"expert_mode", config.expert_mode() ? "true" : "false"},
        {"for_me_mode", config.for_me_mode() ? "true" : "false"},
    };
    std::string text = "{";
    text += LINE_END;
    for (std::size_t i = 0; i < std::size(members); ++i) {
        text += "  \"";
        text += members[i].first;
        text += "\": ";
        text += members[i].second;
        // Every member but the last gets a comma, so the text stays valid JSON.
        if (i + 1 < std::size(members)) text += ",";
        text += LINE_END;
    }
    text += "}";
    text += LINE_END;
    return text;
}

AccountConfig load_config(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // When the file is missing, status reports not_found and also sets error, so this case is
    // tested first. The freshly written default file is then read back through the same path as
    // any other file.
    if (status.type() == std::filesystem::file_type::not_found) {
        replace_file(path, config_file_text(default_config()));
    } else if (error) {
        // Any other failure to inspect the path, such as a denied access, is reported as a read
        // failure.
        fail_file(path, error.value(), "gelesen");
    }

    const ordered_json content = parse_file(path);
    if (!content.is_object()) {
        throw ValidationError("Die Einstellungsdatei " + path_text(path) + " enthält kein JSON-Objekt.");
    }
    // One key after the other, so the first bad key is the one reported.
    std::string schedule_target = text_setting(content, "schedule_credential_target");
    std::string booking_target = text_setting(content, "booking_credential_target");
    const std::int64_t history_days =
        whole_number_setting(path, content, "booking_history_days", DEFAULT_BOOKING_HISTORY_DAYS);
    const std::int64_t interval =
        whole_number_setting(path, content, "watch_interval_minutes", DEFAULT_WATCH_INTERVAL_MINUTES);
    const AccountConfig config(std::move(schedule_target), std::move(booking_target), history_days, interval,
                               flag_setting(content, "expert_mode"), flag_setting(content, "for_me_mode"));
    // A file that parses but holds, for example, two equal targets fails here, and nothing is
    // written back.
    config.validate();
    return config;
}

void save_config(const AccountConfig& config, const std::filesystem::path& path) {
    // Checked before anything is written, so an invalid record never reaches the file.
    config.validate();
    replace_file(path, config_file_text(config));
}

}  // namespace quellmar::core
