// Executable and home folder on Linux and macOS: /proc/self/exe (or the
// loader's answer on macOS) and HOME with the password database behind it.
#include "platform/system_paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace quellmar::platform {

std::filesystem::path executable_path() {
#ifdef __APPLE__
    // The first call, with size zero, fails but stores the needed size. The extra byte and the
    // zero fill keep the text terminated.
    std::uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
        throw std::system_error(ENAMETOOLONG, std::generic_category(), "_NSGetExecutablePath");
    }
    // The loader's answer can be relative to the start folder, so it is made absolute.
    return std::filesystem::absolute(buffer.data());
#else
    // Without an error_code argument, read_symlink throws std::filesystem::filesystem_error when
    // the link cannot be read.
    return std::filesystem::read_symlink("/proc/self/exe");
#endif
}

std::filesystem::path home_directory() {
    // An empty HOME is treated like an unset one, and the password database is asked instead.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system sets no limit; a 16384-byte buffer is used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    // getpwuid_r returns 0 with found left null when the user has no entry. That case, an error,
    // and a missing pw_dir all give the empty path.
    return {};
}

std::optional<std::string> environment_variable(const std::string& name) {
    // A variable that is set but empty gives an empty string, not nothing.
    if (const char* value = std::getenv(name.c_str())) return std::string(value);
    return std::nullopt;
}

}  // namespace quellmar::platform
