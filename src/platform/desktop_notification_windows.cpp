// Desktop notices on Windows: a toast raised by PowerShell's built-in
// Windows.UI.Notifications. The script travels base64-encoded as UTF-16
// (-EncodedCommand), so no text of the notice meets a command-line parser.
#include "platform/desktop_notification.hpp"

#include <exception>
#include <span>
#include <string>
#include <vector>

#include "platform/crypto.hpp"
#include "platform/process_runner.hpp"
#include "platform/toast_script.hpp"
#include "platform/wide_text.hpp"

namespace quellmar::platform {
namespace {

// Gives the script in the form -EncodedCommand takes: its UTF-16 code units as little-endian
// bytes, then base64. For example, "A" becomes the bytes 0x41 0x00 and then "QQA=".
std::string encoded_command(const std::string& script) {
    const std::wstring wide = to_wide(script);
    std::vector<unsigned char> bytes;
    bytes.reserve(wide.size() * 2);
    for (const wchar_t unit : wide) {
        // Low byte first, then high byte, with each wchar_t taken as one 16-bit unit.
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>((unit >> 8) & 0xFF));
    }
    return base64_encode(std::span<const unsigned char>(bytes));
}

// Keeps the text before the first CR or LF. With neither, find_first_of gives npos and substr
// returns the whole text; an empty input gives an empty line.
std::string first_line(const std::string& text) {
    const auto end = text.find_first_of("\r\n");
    return text.substr(0, end);
}

}  // namespace

// Turns every outcome into a NoticeDelivery and never throws: failures in encoding, building the
// script or running the process end in the catch below.
NoticeDelivery send_desktop_notice(const DesktopNotice& notice, std::chrono::milliseconds timeout) noexcept {
    try {
        const ProcessResult result = run_process(
            {"powershell.exe", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-EncodedCommand",
             encoded_command(toast_script(notice))},
            timeout);
        // A time-out is reported on its own, before the exit code is looked at.
        if (result.timed_out) return {false, "Die Windows-Benachrichtigung hat nicht rechtzeitig geantwortet."};
        if (result.exit_code != 0) {
            // Only the first line of the error output goes into the message. When that line is
            // empty, the sentence ends with a plain full stop.
            const std::string reason = first_line(result.error_output);
            return {false, "Die Windows-Benachrichtigung konnte nicht angezeigt werden" +
                               (reason.empty() ? std::string(".") : ": " + reason)};
        }
        return {true, ""};
    } catch (const std::exception& error) {
        return {false, std::string("Die Windows-Benachrichtigung konnte nicht angezeigt werden: ") + error.what()};
    }
}

}  // namespace quellmar::platform
