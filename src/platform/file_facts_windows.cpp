/*
 * On Windows, GetFileAttributesExW gives size and last-write time in one call. Both come as 32-bit
 * halves that are joined here, and the time is moved to the Unix epoch.
 */
#include "platform/file_facts.hpp"

#include <windows.h>

namespace quellmar::platform {

FileFacts file_facts(const std::filesystem::path& path) noexcept {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        // A missing file or a missing folder on the way counts as missing. Any other error, such
        // as access denied, counts as unreadable.
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return {missing ? FileFacts::State::missing : FileFacts::State::unreadable, 0, {}};
    }
    ULARGE_INTEGER size{};
    size.LowPart = data.nFileSizeLow;
    size.HighPart = data.nFileSizeHigh;
    ULARGE_INTEGER written{};
    written.LowPart = data.ftLastWriteTime.dwLowDateTime;
    written.HighPart = data.ftLastWriteTime.dwHighDateTime;
    // FILETIME counts 100 ns steps since 1601-01-01.
    constexpr unsigned long long EPOCH_DIFFERENCE = 116444736000000000ULL;
    // For example, a QuadPart equal to EPOCH_DIFFERENCE gives 0 ticks, the Unix epoch. Each
    // further 10,000,000 ticks adds one second.
    const auto since_epoch = std::chrono::duration<long long, std::ratio<1, 10'000'000>>(
        static_cast<long long>(written.QuadPart - EPOCH_DIFFERENCE));
    return {FileFacts::State::present, size.QuadPart,
            std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch))};
}

}  // namespace quellmar::platform
