#include "platform/final_path.hpp"

#include <windows.h>

#include <string>
#include <string_view>

namespace quellmar::platform {

std::optional<std::filesystem::path> final_path(const std::filesystem::path& path) {
    // No access rights needed; BACKUP_SEMANTICS lets folders be opened too.
    HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD length = 0;
    for (;;) {
        length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length < buffer.size()) break;
        buffer.resize(length);  // too small: the length asked for includes the terminating zero
    }
    CloseHandle(handle);
    if (length == 0) return std::nullopt;
    buffer.resize(length);
    std::wstring_view text(buffer);
    // The answer carries the long-path prefix: \\?\C:\… or \\?\UNC\server\share\….
    if (text.starts_with(L"\\\\?\\UNC\\")) return std::filesystem::path(L"\\\\" + std::wstring(text.substr(8)));
    if (text.starts_with(L"\\\\?\\")) text.remove_prefix(4);
    return std::filesystem::path(std::wstring(text));
}

}  // namespace quellmar::platform
