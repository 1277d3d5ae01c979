// The error report the user sends to support: a plain text file with the
// last error, a few diagnostic values and the tail of the program log. It
// takes nothing else (no settings, no environment), so no password gets in.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "frame/iso_time.hpp"

namespace quellmar::frame {

// At most this many bytes from the end of the log go into a report.
inline constexpr std::size_t LOG_TAIL_BYTES = 850'000;

// A diagnostic value: a flag ("True"/"False"), a number or a text.
using DiagnosticValue = std::variant<bool, long long, std::string>;

struct Diagnostic {
    std::string name;
    DiagnosticValue value;
};

struct ErrorReportRequest {
    std::string last_error{};
    std::string app_name = "Quellmar";
    std::string app_version{};
    std::vector<Diagnostic> diagnostics{};
};

std::filesystem::path report_dir();  // REPORT_DIR

// "Quellmar-Fehlerbericht-20250301-140509.txt".
std::string error_report_file_name(const DateTime& created);

// The last LOG_TAIL_BYTES bytes read as UTF-8; the bytes of a character cut
// at the start (and any other invalid bytes) become U+FFFD.
std::string log_tail_text(std::string_view log_bytes);

// The log tail of a report, or the line that says why the log could not be read.
std::string read_log_tail(const std::filesystem::path& log_file);

// The operating system and the runtime the program was built with.
std::string system_line();

// The whole report, already cut to MAX_BYTES.
std::string format_error_report(const ErrorReportRequest& request, const DateTime& created,
                                std::string_view system, std::string_view log_tail);

// Writes a report into REPORT_DIR (replacing one of the same name) and gives
// its path. Fails with std::system_error when the folder or file cannot be written.
std::filesystem::path create_error_report(const ErrorReportRequest& request = {});

}  // namespace quellmar::frame
