// Executable and home folder on Windows: GetModuleFileNameW and USERPROFILE.
#include "platform/system_paths.hpp"

#include "platform/wide_text.hpp"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace quellmar::platform {

std::filesystem::path executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD used = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (used == 0) {
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                    "GetModuleFileNameW");
        }
        // A full buffer means the name was cut; try again with more room.
        if (used < buffer.size()) {
            buffer.resize(used);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::filesystem::path home_directory() {
    if (const wchar_t* profile = _wgetenv(L"USERPROFILE"); profile != nullptr && *profile != L'\0') {
        return std::filesystem::path(profile);
    }
    const wchar_t* drive = _wgetenv(L"HOMEDRIVE");
    const wchar_t* path = _wgetenv(L"HOMEPATH");
    if (drive != nullptr && path != nullptr) return std::filesystem::path(std::wstring(drive) + path);
    return {};
}

std::optional<std::string> environment_variable(const std::string& name) {
    // _wgetenv, not getenv: the narrow copy is in the ANSI code page.
    if (const wchar_t* value = _wgetenv(to_wide(name).c_str())) return from_wide(value);
    return std::nullopt;
}

}  // namespace quellmar::platform
