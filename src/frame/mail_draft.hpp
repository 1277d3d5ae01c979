// The mail to support that carries an error report: a Thunderbird compose
// window with the report attached when Thunderbird is there, otherwise a
// mailto address for the default mail program (the user attaches by hand).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/locations.hpp"
#include "platform/process_runner.hpp"

namespace quellmar::frame {

inline constexpr std::string_view MAIL_SUBJECT = "Quellmar - Fehlerbericht";
inline constexpr std::string_view MAIL_BODY =
    "Guten Tag,\n\n"
    "bei Quellmar ist ein Problem aufgetreten. Der automatisch begrenzte Fehlerbericht ist angehängt.\n\n"
    "Bitte ergänzen Sie hier kurz, was Sie gerade tun wollten.\n";

// Everything the mail draft asks of the system, so that tests decide which
// system it is and which programs exist, and see every started program.
struct MailSeams {
    System system = System::other;
    std::function<platform::ProcessResult(const std::vector<std::string>&, std::chrono::milliseconds,
                                          platform::OnTimeout)>
        run_process;
    std::function<std::optional<std::string>(const std::string&)> find_on_path;
    std::function<std::optional<std::string>(const std::string&)> environment;
    std::function<bool(const std::filesystem::path&)> is_regular_file;
    // The shell's default handler for an address (Windows only).
    std::function<bool(const std::string&)> shell_open;
};

// The real system.
MailSeams current_mail_seams();

// The absolute path as a file URI (RFC 8089), percent-encoded; Windows paths
// as "file:///C:/..." and UNC paths as "file://server/share/...".
std::string file_uri(std::string_view absolute_path, System system);

// The "-compose" argument of Thunderbird.
std::string thunderbird_compose_argument(std::string_view contact, std::string_view report_uri);
// "mailto:" with subject and body (the body names the report's path).
std::string error_mailto(std::string_view contact, std::string_view report_path);

// The Thunderbird executable, if any.
std::optional<std::filesystem::path> find_thunderbird(const MailSeams& seams);
std::optional<std::filesystem::path> find_thunderbird();

// True when Thunderbird was started with the report attached, false when the
// mailto fallback was used. Fails with std::system_error when Thunderbird or
// explorer.exe cannot be started.
bool prepare_error_email(const std::filesystem::path& report_path, const MailSeams& seams);
bool prepare_error_email(const std::filesystem::path& report_path);

}  // namespace quellmar::frame
