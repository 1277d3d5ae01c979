/*
 * Replaces a file atomically with posix calls. A uniquely named hidden sibling is created
 * exclusively, written in full, fsynced, closed and renamed over the target. Afterwards the folder
 * is fsynced so that the rename itself survives a crash. Every failure before the rename succeeds
 * removes the temporary file and throws std::system_error carrying errno.
 */
#include "platform/atomic_file.hpp"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "platform/random.hpp"

namespace quellmar::platform {
namespace {

[[noreturn]] void fail(int code, const std::filesystem::path& path) {
    throw std::system_error(code, std::generic_category(), path.string());
}

std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
    static constexpr char HEX[] = "0123456789abcdef";
    // Example: for notes.json the name is ".notes.json." plus 12 hex digits from 6 random bytes
    // plus ".tmp". It sits in the same folder, so the rename stays on one file system.
    std::string name = "." + path.filename().string() + ".";
    for (const unsigned char byte : random_bytes(6)) {
        name.push_back(HEX[byte >> 4]);
        name.push_back(HEX[byte & 0x0F]);
    }
    return path.parent_path() / (name + ".tmp");
}

}  // namespace

void replace_file_atomically(const std::filesystem::path& path, std::string_view content) {
    const std::filesystem::path temporary = temporary_sibling(path);
    // O_EXCL refuses an existing name rather than reusing that file. This error names the
    // temporary path; later errors name the target.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) fail(errno, temporary);
    const auto give_up = [&](int code) {
        ::close(fd);
        ::unlink(temporary.c_str());
        fail(code, path);
    };
    for (std::size_t written = 0; written < content.size();) {
        const ssize_t step = ::write(fd, content.data() + written, content.size() - written);
        if (step < 0) {
            // An interrupted write wrote nothing and is retried. Short writes carry on from where
            // they stopped.
            if (errno == EINTR) continue;
            give_up(errno);
        }
        written += static_cast<std::size_t>(step);
    }
    // The data must be on disk before the rename, or a crash could leave the target name pointing
    // at an empty or partial file.
    if (::fsync(fd) != 0) give_up(errno);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        fail(code, path);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        fail(code, path);
    }
    // The rename itself lasts only once the folder is on disk too.
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // This step is best effort: a folder that cannot be opened or synced does not fail the call,
    // because the new content is already in place.
    if (folder_fd >= 0) {
        ::fsync(folder_fd);
        ::close(folder_fd);
    }
}

}  // namespace quellmar::platform
