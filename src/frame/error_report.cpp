// Writes the error report. Its content comes only from the caller, the
// system's version line and the log (which never holds passwords); the file
// is replaced as a whole so support never receives half a report.
#include "frame/error_report.hpp"

#include "frame/clock.hpp"
#include "frame/log.hpp"
#include "frame/utf8.hpp"
#include "platform/atomic_file.hpp"
#include "platform/os_description.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quellmar::frame {
namespace {

constexpr std::string_view NO_ERROR_TEXT = "Kein einzelner Fehlertext gespeichert.";
constexpr std::string_view NO_PASSWORDS = "Hinweis: Der Bericht enthält keine Kennwörter.";
constexpr std::string_view LOG_UNREADABLE = "Protokoll konnte nicht gelesen werden: ";

// Chosen at compile time; Clang is checked before GCC because Clang also defines __GNUC__.
std::string runtime_version() {
#if defined(__clang__)
    return "Clang " __clang_version__;
#elif defined(__GNUC__)
    return "GCC " __VERSION__;
#elif defined(_MSC_VER)
    return "MSVC " + std::to_string(_MSC_FULL_VER);
#else
    return "unbekannter Compiler";
#endif
}

// Flags print as "True"/"False" and numbers in decimal; only texts need UTF-8 sanitising.
std::string diagnostic_text(const DiagnosticValue& value) {
    if (const bool* flag = std::get_if<bool>(&value)) return *flag ? "True" : "False";
    if (const long long* number = std::get_if<long long>(&value)) return std::to_string(*number);
    return sanitize_utf8(std::get<std::string>(value));
}

}  // namespace

std::filesystem::path report_dir() { return log_dir() / "fehlerberichte"; }

// The name has second resolution, so two reports made in the same second share a name and the
// later one replaces the earlier.
std::string error_report_file_name(const DateTime& created) {
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "Quellmar-Fehlerbericht-%04d%02d%02d-%02d%02d%02d.txt",
                  created.date.year, created.date.month, created.date.day, created.hour, created.minute,
                  created.second);
    return buffer.data();
}

std::string log_tail_text(std::string_view log_bytes) {
    // Keeps only the last LOG_TAIL_BYTES bytes; shorter logs are kept whole.
    if (log_bytes.size() > LOG_TAIL_BYTES) log_bytes = log_bytes.substr(log_bytes.size() - LOG_TAIL_BYTES);
    return sanitize_utf8(log_bytes);
}

// Never throws for an unreadable log; the failure becomes the report's log section instead.
std::string read_log_tail(const std::filesystem::path& log_file) {
    auto unreadable = [&log_file](int error) {
        return std::string(LOG_UNREADABLE) +
               std::system_error(error, std::generic_category(), log_file.string()).what();
    };
    // A folder opens like a file here and would read as empty.
    std::error_code ignored;
    if (std::filesystem::is_directory(log_file, ignored)) return unreadable(EISDIR);
    // Cleared so a stale errno from earlier work is not reported as the open failure; EIO stands
    // in when the stream fails without setting it.
    errno = 0;
    std::ifstream in(log_file, std::ios::binary);
    if (!in) return unreadable(errno != 0 ? errno : EIO);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // bad() catches a read error part way through, which would otherwise yield a silently
    // shortened log.
    if (in.bad()) return unreadable(EIO);
    return log_tail_text(bytes);
}

std::string system_line() { return "System: " + platform::os_description() + " | Laufzeit: " + runtime_version(); }

std::string format_error_report(const ErrorReportRequest& request, const DateTime& created,
                                std::string_view system, std::string_view log_tail) {
    // An error that trims to nothing counts as missing and gets NO_ERROR_TEXT.
    const std::string last_error = trim_unicode(request.last_error);
    const std::string version = sanitize_utf8(request.app_version);

    std::string report;
    auto line = [&report](std::string_view text) {
        report.append(text);
        report.push_back('\n');
    };
    line(sanitize_utf8(request.app_name) + " - Fehlerbericht");
    line("Erstellt: " + format_iso_datetime(created));
    line("Version: " + (version.empty() ? std::string("unbekannt") : version));
    line(sanitize_utf8(system));
    line(NO_PASSWORDS);
    line("");
    line("Zuletzt gemeldeter Fehler:");
    line(last_error.empty() ? std::string(NO_ERROR_TEXT) : last_error);
    // The diagnostics section, with its heading, appears only when there is at least one entry,
    // each written as "name: value" in the given order.
    if (!request.diagnostics.empty()) {
        line("");
        line("Diagnose:");
        for (const Diagnostic& entry : request.diagnostics) {
            line(sanitize_utf8(entry.name) + ": " + diagnostic_text(entry.value));
        }
    }
    line("");
    line("Letztes Programmprotokoll:");
    // The log tail is appended raw, without a closing newline, as the last section so the size cut
    // below falls on it first.
    report.append(sanitize_utf8(log_tail));

    // The cut may split a character; the limit is in bytes.
    if (report.size() > MAX_BYTES) report.resize(MAX_BYTES);
    return report;
}

std::filesystem::path create_error_report(const ErrorReportRequest& request) {
    // ensure_log supplies the log path to read.
    const std::filesystem::path log_file = ensure_log();
    const std::filesystem::path folder = report_dir();
    // Throws std::filesystem::filesystem_error, a std::system_error, when the folder cannot be
    // made.
    std::filesystem::create_directories(folder);

    // One instant is taken for both the file name and the "Erstellt" line, so the two always
    // agree.
    const DateTime created = local_datetime(Clock::now());
    const std::string content = format_error_report(request, created, system_line(), read_log_tail(log_file));
    const std::filesystem::path target = folder / error_report_file_name(created);
    platform::replace_file_atomically(target, content);
    return target;
}

}  // namespace quellmar::frame
