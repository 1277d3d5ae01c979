/*
 * On POSIX, one stat call gives size and modification time to the nanosecond, and a failure is
 * sorted into missing or unreadable by errno.
 */
#include "platform/file_facts.hpp"

#include <cerrno>

#include <sys/stat.h>

namespace quellmar::platform {

FileFacts file_facts(const std::filesystem::path& path) noexcept {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) {
        // ENOTDIR also counts as missing. Any other errno, such as EACCES, counts as unreadable.
        return {errno == ENOENT || errno == ENOTDIR ? FileFacts::State::missing : FileFacts::State::unreadable, 0, {}};
    }
    const auto since_epoch = std::chrono::seconds(facts.st_mtim.tv_sec) + std::chrono::nanoseconds(facts.st_mtim.tv_nsec);
    return {FileFacts::State::present, static_cast<std::uintmax_t>(facts.st_size),
            std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch))};
}

}  // namespace quellmar::platform
