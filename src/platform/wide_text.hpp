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

// The system's own text for an error code (from `module` when given, e.g. WinHTTP's
// codes live in winhttp.dll), without the line break Windows ends it with; empty
// when there is none.
inline std::string windows_message(DWORD code, HMODULE module = nullptr) {
    wchar_t* buffer = nullptr;
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    if (module) flags |= FORMAT_MESSAGE_FROM_HMODULE;
    const DWORD length = FormatMessageW(flags, module, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring_view text(buffer ? buffer : L"", buffer ? length : 0);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.remove_suffix(1);
    std::string message;
    try {
        message = from_wide(text);
    } catch (...) {
    }
    if (buffer) LocalFree(buffer);
    return message;
}

}  // namespace quellmar::platform

#endif  // _WIN32
