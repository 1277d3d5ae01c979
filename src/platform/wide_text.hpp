// UTF-8 <-> UTF-16 for the Windows API: our texts are UTF-8, the W functions
// want UTF-16. Only included by the *_windows.cpp files.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

namespace quellmar::platform {

inline std::wstring to_wide(std::string_view text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
    if (size <= 0) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "MultiByteToWideChar");
    }
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

inline std::string from_wide(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "WideCharToMultiByte");
    }
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                        nullptr, nullptr);
    return result;
}

}  // namespace quellmar::platform

#endif  // _WIN32
