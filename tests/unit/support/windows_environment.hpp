// The tests set variables with posix setenv/unsetenv; the Windows C runtime
// has _putenv_s instead. Forced into every test file of the Windows build.
#pragma once

#ifdef _WIN32

#include <cstdlib>

// Windows keeps no empty variables: an empty value removes the variable.
inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

// A path's c_str() is wide on Windows.
inline int setenv(const char* name, const wchar_t* value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) return 0;
    wchar_t wide_name[256] = {};
    for (std::size_t i = 0; name[i] != '\0' && i + 1 < 256; ++i) wide_name[i] = static_cast<unsigned char>(name[i]);
    return _wputenv_s(wide_name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

#endif
