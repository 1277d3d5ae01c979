// The program log. Every call opens, writes and closes the file under one
// process-wide lock, so lines never interleave and the size and age rules see
// the file as the previous line left it.
#include "frame/log.hpp"

#include "frame/clock.hpp"
#include "frame/errors.hpp"
#include "frame/locations.hpp"
#include "frame/utf8.hpp"
#include "platform/file_facts.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define QUELLMAR_HAVE_CXXABI 1
#endif

#include <utf8proc.h>

namespace quellmar::frame {
namespace {

constexpr std::size_t LEVEL_WIDTH = 7;
constexpr std::string_view SEPARATOR = " | ";
// Nested errors could in principle point back at each other; stop somewhere.
constexpr int MAX_CAUSES = 32;

std::mutex& log_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Length of the byte sequence that starts at pos as its lead byte announces
// it, counting only the continuation bytes that are really there.
std::size_t sequence_span(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t wanted = 1;
    if (lead >= 0xC0 && lead <= 0xDF) wanted = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) wanted = 3;
    else if (lead >= 0xF0 && lead <= 0xF7) wanted = 4;
    std::size_t span = 1;
    while (span < wanted && pos + span < text.size() &&
           (static_cast<unsigned char>(text[pos + span]) & 0xC0) == 0x80) {
        ++span;
    }
    return span;
}

// Every sequence that is not valid UTF-8 (also an encoded surrogate) becomes
// one "?", as the log file is written in strict UTF-8.
std::string replace_unencodable(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    std::string result;
    result.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t span = sequence_span(text, pos);
        const std::string_view piece = text.substr(pos, span);
        if (is_valid_utf8(piece)) {
            result.append(piece);
        } else {
            result.push_back('?');
        }
        pos += span;
    }
    return result;
}

bool is_line_break(char32_t code_point) {
    switch (code_point) {
        case U'\n': case U'\r': case U'\v': case U'\f':
        case 0x1C: case 0x1D: case 0x1E: case 0x85: case 0x2028: case 0x2029:
            return true;
        default:
            return false;
    }
}

std::string upper_level(std::string_view level) {
    std::string result;
    for (char32_t code_point : decode_utf8_lossy(replace_unencodable(level))) {
        append_utf8(result, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(code_point))));
    }
    return result;
}

// std::throw_with_nested throws a library-internal type derived from the
// error; the log names the error's own type.
std::string without_nesting_wrapper(std::string name) {
    static constexpr std::string_view WRAPPERS[] = {
        "std::_Nested_exception<",      // libstdc++
        "std::__1::__nested<",          // libc++
        "class std::_With_nested_v2<",  // MSVC
        "class std::_With_nested<",
    };
    for (std::string_view wrapper : WRAPPERS) {
        if (name.size() > wrapper.size() && name.starts_with(wrapper) && name.back() == '>') {
            name = name.substr(wrapper.size(), name.size() - wrapper.size() - 1);
            while (!name.empty() && name.back() == ' ') name.pop_back();
            return name;
        }
    }
    return name;
}

std::string type_name(const char* mangled) {
#ifdef QUELLMAR_HAVE_CXXABI
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    if (status == 0 && demangled != nullptr) {
        std::string result(demangled);
        std::free(demangled);
        return without_nesting_wrapper(std::move(result));
    }
#endif
    return without_nesting_wrapper(mangled);
}

// The compiler records absolute file names; inside the source tree the
// relative name is enough and keeps the build machine's folders out of reports.
std::string short_file_name(std::string_view file) {
    constexpr std::string_view SOURCE_DIR = QUELLMAR_SOURCE_DIR;
    if (file.size() > SOURCE_DIR.size() + 1 && file.substr(0, SOURCE_DIR.size()) == SOURCE_DIR &&
        (file[SOURCE_DIR.size()] == '/' || file[SOURCE_DIR.size()] == '\\')) {
        return std::string(file.substr(SOURCE_DIR.size() + 1));
    }
    return std::string(file);
}

std::string describe_one(const std::exception& error) {
    std::string text;
    if (const auto* own = dynamic_cast<const quellmar::Error*>(&error)) {
        const std::source_location& where = own->where();
        text = std::string(own->kind()) + ": " + own->what() + " [" + short_file_name(where.file_name()) +
               ":" + std::to_string(where.line()) + " " + where.function_name() + "]";
    } else {
        text = type_name(typeid(error).name()) + ": " + error.what();
    }
    return text;
}

void describe_current(std::string& out, int depth);

// Appends the causes packed into `error` by std::throw_with_nested.
void describe_causes(const std::exception& error, std::string& out, int depth) {
    if (depth >= MAX_CAUSES) return;
    try {
        std::rethrow_if_nested(error);
    } catch (...) {
        out += "; verursacht durch: ";
        describe_current(out, depth + 1);
    }
}

// Describes the exception being handled right now (inside a catch block).
void describe_current(std::string& out, int depth) {
    try {
        throw;
    } catch (const std::exception& error) {
        out += describe_one(error);
        describe_causes(error, out, depth);
    } catch (const std::nested_exception& nested) {
        // A non-standard error thrown with std::throw_with_nested.
        out += "Fehler ohne Beschreibung";
        if (depth < MAX_CAUSES && nested.nested_ptr()) {
            out += "; verursacht durch: ";
            try {
                nested.rethrow_nested();
            } catch (...) {
                describe_current(out, depth + 1);
            }
        }
    } catch (const char* text) {
        out += std::string("const char*: ") + (text ? text : "");
    } catch (const std::string& text) {
        out += "std::string: " + text;
    } catch (...) {
#ifdef QUELLMAR_HAVE_CXXABI
        const std::type_info* type = abi::__cxa_current_exception_type();
        out += (type ? type_name(type->name()) : std::string("unbekannter Typ")) + ": Fehler ohne Beschreibung";
#else
        out += "unbekannter Typ: Fehler ohne Beschreibung";
#endif
    }
}

[[noreturn]] void throw_write_error(int error, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error("Protokolldatei kann nicht geschrieben werden", path,
                                            std::error_code(error ? error : EIO, std::generic_category()));
}

bool must_reset(const std::filesystem::path& path, std::uintmax_t line_size) {
    const platform::FileFacts facts = platform::file_facts(path);
    switch (facts.state) {
        case platform::FileFacts::State::missing: return false;
        case platform::FileFacts::State::unreadable: return true;
        case platform::FileFacts::State::present: break;
    }
    if (Clock::now() - facts.modified >= MAX_AGE) return true;
    return facts.size + line_size > MAX_BYTES;
}

}  // namespace

std::filesystem::path log_dir() { return data_root() / "logs"; }

std::filesystem::path log_path() { return log_dir() / "Quellmar.log"; }

std::string flatten_log_message(std::string_view message) {
    const std::u32string decoded = decode_utf8_lossy(replace_unencodable(message));
    std::u32string joined;
    joined.reserve(decoded.size());
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const char32_t code_point = decoded[i];
        if (code_point == U'\0') continue;
        if (is_line_break(code_point)) {
            // "\r\n" is one break, not two.
            if (code_point == U'\r' && i + 1 < decoded.size() && decoded[i + 1] == U'\n') ++i;
            joined.push_back(U' ');
        } else {
            joined.push_back(code_point);
        }
    }
    return trim_unicode(encode_utf8(joined));
}

std::string format_log_line(std::string_view timestamp, std::string_view level,
                            std::string_view component, std::string_view message) {
    std::string padded = upper_level(level);
    const std::size_t width = code_point_count(padded);
    if (width < LEVEL_WIDTH) padded.append(LEVEL_WIDTH - width, ' ');

    std::string line;
    line.reserve(timestamp.size() + padded.size() + component.size() + message.size() + 10);
    line.append(timestamp).append(SEPARATOR).append(padded).append(SEPARATOR);
    line.append(component).append(SEPARATOR).append(message).push_back('\n');
    return replace_unencodable(line);
}

void log(std::string_view message, std::string_view level, std::string_view component) {
    std::string line =
        format_log_line(log_timestamp(Clock::now()), level, component, flatten_log_message(message));
    if (line.size() > MAX_BYTES) {
        // The cut may split a multi-byte character; the line feed must stay.
        line.resize(MAX_BYTES - 1);
        line.push_back('\n');
    }

    const std::lock_guard guard(log_mutex());
    const std::filesystem::path directory = log_dir();
    const std::filesystem::path path = directory / "Quellmar.log";
    const bool reset = must_reset(path, line.size());
    const auto mode = std::ios::binary | (reset ? std::ios::trunc : std::ios::app);

    errno = 0;
    std::ofstream file(path, mode);
    if (!file) {
        // The folder is made only when it is missing: the usual line costs no extra calls.
        std::filesystem::create_directories(directory);
        errno = 0;
        file.open(path, mode);
    }
    if (!file) throw_write_error(errno, path);
    file.write(line.data(), static_cast<std::streamsize>(line.size()));
    file.flush();
    if (!file) throw_write_error(errno, path);
    file.close();
    if (file.fail()) throw_write_error(errno, path);
}

void log_exception(const std::exception& error, std::string_view component) {
    std::string text = describe_one(error);
    describe_causes(error, text, 0);
    log(text, "ERROR", component);
}

void log_exception(std::exception_ptr error, std::string_view component) {
    std::string text;
    if (!error) {
        text = "Fehler ohne Ausnahmeobjekt";
    } else {
        try {
            std::rethrow_exception(error);
        } catch (...) {
            describe_current(text, 0);
        }
    }
    log(text, "ERROR", component);
}

std::filesystem::path ensure_log() {
    log("Programmprotokoll gestartet oder fortgesetzt.");
    return log_path();
}

}  // namespace quellmar::frame
