/*
 * Replaces a file atomically with Win32 calls, in the same order as the posix build. An
 * exclusively created hidden sibling is written, flushed and then moved over the target. Failures
 * throw std::system_error with the Win32 error code in the system category, and they remove the
 * temporary file.
 */
#include "platform/atomic_file.hpp"

#include <string>
#include <system_error>

#include <windows.h>

#include "platform/random.hpp"

namespace quellmar::platform {
namespace {

[[noreturn]] void fail(DWORD code, const std::filesystem::path& path) {
    throw std::system_error(static_cast<int>(code), std::system_category(), path.string());
}

}  // namespace

void replace_file_atomically(const std::filesystem::path& path, std::string_view content) {
    static constexpr wchar_t HEX[] = L"0123456789abcdef";
    std::wstring name = L"." + path.filename().wstring() + L".";
    for (const unsigned char byte : random_bytes(6)) {
        name.push_back(HEX[byte >> 4]);
        name.push_back(HEX[byte & 0x0F]);
    }
    const std::filesystem::path temporary = path.parent_path() / (name + L".tmp");
    // CREATE_NEW fails on an existing name. Share mode 0 keeps other openers out while the content
    // is written.
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) fail(GetLastError(), temporary);
    const auto give_up = [&](DWORD code) {
        CloseHandle(file);
        DeleteFileW(temporary.c_str());
        fail(code, path);
    };
    for (std::size_t written = 0; written < content.size();) {
        DWORD step = 0;
        // WriteFile counts in DWORD, so writes go in chunks of at most 1 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - written, 1u << 30));
        if (!WriteFile(file, content.data() + written, chunk, &step, nullptr)) give_up(GetLastError());
        written += step;
    }
    if (!FlushFileBuffers(file)) give_up(GetLastError());
    CloseHandle(file);
    // MOVEFILE_WRITE_THROUGH returns only once the move is on disk. The posix build gets the same
    // result with its folder fsync.
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        DeleteFileW(temporary.c_str());
        fail(code, path);
    }
}

}  // namespace quellmar::platform
