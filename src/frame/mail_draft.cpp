// Prepares the support mail for an error report. Every program is started
// through the process runner with an argument vector, never through a shell,
// so a report path with blanks or quotes cannot turn into a command.
#include "frame/mail_draft.hpp"

#include "frame/outside_addresses.hpp"
#include "frame/url.hpp"
#include "frame/utf8.hpp"
#include "platform/browser.hpp"

#include <cstdlib>
#include <sstream>
#include <system_error>

namespace quellmar::frame {
namespace {

namespace fs = std::filesystem;

constexpr auto WHERE_TIMEOUT = std::chrono::seconds(5);
// xdg-open may wait for the mail program; the request does not.
constexpr auto OPENER_TIMEOUT = std::chrono::seconds(5);
// Started programs are left running at once.
constexpr auto NO_WAIT = std::chrono::milliseconds(0);

// Lists each non-blank, trimmed line that where.exe prints; a timeout discards any partial output,
// and failures to start leave the list empty.
std::vector<std::string> where_exe_candidates(const MailSeams& seams) {
    std::vector<std::string> found;
    try {
        const platform::ProcessResult result =
            seams.run_process({"where.exe", "thunderbird.exe"}, WHERE_TIMEOUT, platform::OnTimeout::kill);
        if (result.timed_out) return found;
        std::istringstream lines(result.output);
        for (std::string line; std::getline(lines, line);) {
            std::string trimmed = trim_unicode(line);
            if (!trimmed.empty()) found.push_back(std::move(trimmed));
        }
    } catch (const std::exception&) {
        // Without where.exe only the fixed places remain.
    }
    return found;
}

// Paths travel as UTF-8 texts (argument vectors, URIs); on Windows the
// narrow forms of std::filesystem would use the ANSI code page instead.
std::string path_text(const fs::path& path) {
    const std::u8string text = path.u8string();
    // The UTF-8 bytes are passed on unchanged as char; text_path does the reverse.
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

fs::path text_path(const std::string& text) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string absolute_canonical(const fs::path& path) {
    // Relative report paths become absolute before the URI and mailto are built; the throwing
    // overloads are used, so a failure leaves prepare_error_email with the exception.
    return path_text(fs::weakly_canonical(fs::absolute(path)));
}

}  // namespace

// Each field forwards to the platform layer or the standard library, and a caller may replace any
// of them; the system comes from the compile-time macros.
MailSeams current_mail_seams() {
    MailSeams seams;
#ifdef _WIN32
    seams.system = System::windows;
#elif defined(__APPLE__)
    seams.system = System::macos;
#else
    seams.system = System::other;
#endif
    seams.run_process = [](const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                           platform::OnTimeout on_timeout) {
        return platform::run_process(argv, timeout, on_timeout);
    };
    seams.find_on_path = [](const std::string& program) { return platform::find_on_path(program); };
    seams.environment = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
    seams.is_regular_file = [](const fs::path& path) {
        // An error while checking counts as no file.
        std::error_code ignored;
        return fs::is_regular_file(path, ignored);
    };
    seams.shell_open = [](const std::string& address) { return platform::open_in_browser(address); };
    return seams;
}

std::string file_uri(std::string_view absolute_path, System system) {
    // Outside Windows the absolute path already starts with "/", giving three slashes after
    // "file:".
    if (system != System::windows) return "file://" + percent_encode(absolute_path);
    std::string path(absolute_path);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    // A UNC path such as \\srv\share\f becomes //srv/share/f, and "file:" plus the encoded path.
    if (path.rfind("//", 0) == 0) return "file:" + percent_encode(path);  // UNC: //server/share/...
    if (path.size() >= 2 && path[1] == ':') {
        return "file:///" + path.substr(0, 2) + percent_encode(std::string_view(path).substr(2));
    }
    return "file://" + percent_encode(path);
}

std::string thunderbird_compose_argument(std::string_view contact, std::string_view report_uri) {
    // Builds to='…',subject='…',body='…',attachment='…' with the texts inserted as given.
    std::string compose = "to='";
    compose.append(contact).append("',subject='").append(MAIL_SUBJECT);
    compose.append("',body='").append(MAIL_BODY);
    compose.append("',attachment='").append(report_uri).append("'");
    return compose;
}

std::string error_mailto(std::string_view contact, std::string_view report_path) {
    std::string body(MAIL_BODY);
    // The body gains a line with the report path, since a mailto link cannot attach the file;
    // subject and body are percent-encoded, the contact is not.
    body.append("\nBericht: ").append(report_path);
    std::string address = "mailto:";
    address.append(contact).append("?subject=").append(percent_encode(MAIL_SUBJECT));
    address.append("&body=").append(percent_encode(body));
    return address;
}

std::optional<fs::path> find_thunderbird(const MailSeams& seams) {
    std::vector<fs::path> candidates;
    // The Program Files variables are read on every system; where.exe is asked only on Windows and
    // PATH elsewhere. The first candidate that is a regular file wins.
    for (const char* variable : {"PROGRAMFILES", "PROGRAMFILES(X86)"}) {
        const std::optional<std::string> value = seams.environment(variable);
        if (value && !value->empty()) {
            candidates.push_back(text_path(*value) / "Mozilla Thunderbird" / "thunderbird.exe");
        }
    }
    if (seams.system == System::windows) {
        for (const std::string& found : where_exe_candidates(seams)) candidates.push_back(text_path(found));
    } else if (std::optional<std::string> found = seams.find_on_path("thunderbird")) {
        candidates.push_back(text_path(*found));
    }
    for (const fs::path& candidate : candidates) {
        if (seams.is_regular_file(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> find_thunderbird() { return find_thunderbird(current_mail_seams()); }

// True only when Thunderbird was started with the report attached; false means a mail without
// attachment was handed on.
bool prepare_error_email(const fs::path& report_path, const MailSeams& seams) {
    const std::string report = absolute_canonical(report_path);
    const std::string contact = support_mail();

    if (const std::optional<fs::path> thunderbird = find_thunderbird(seams)) {
        // A start failure is the caller's error to report.
        seams.run_process({path_text(*thunderbird), "-compose",
                           thunderbird_compose_argument(contact, file_uri(report, seams.system))},
                          NO_WAIT, platform::OnTimeout::leave_running);
        return true;
    }

    const std::string mailto = error_mailto(contact, report);
    if (seams.system == System::windows) {
        seams.shell_open(mailto);
        // Explorer is opened with the report selected so the user can attach it by hand;
        // "/select," and the path are separate arguments.
        seams.run_process({"explorer.exe", "/select,", report}, NO_WAIT, platform::OnTimeout::leave_running);
        return false;
    }
    const std::string opener = seams.system == System::macos ? "open" : "xdg-open";
    try {
        // The opener gets five seconds and is left running after them; only system_error is
        // caught, so other failures reach the caller.
        seams.run_process({opener, mailto}, OPENER_TIMEOUT, platform::OnTimeout::leave_running);
    } catch (const std::system_error&) {
        // No mail handler: nothing to tell, the user still has the report file.
    }
    return false;
}

bool prepare_error_email(const fs::path& report_path) {
    return prepare_error_email(report_path, current_mail_seams());
}

}  // namespace quellmar::frame
