// Single-instance lock outside Windows: flock() on a file below
// `<data root>/locks`. Each call opens its own file description, so a second
// call in the same process is refused just like one from another process.
#include "platform/single_instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <vector>

#include <utf8proc.h>

namespace quellmar::platform {
namespace {

bool is_letter_or_digit(utf8proc_int32_t code_point) {
    switch (utf8proc_category(code_point)) {
        case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
            return true;
        default:
            return false;
    }
}

// Descriptors are never closed: the lock must last as long as the process.
std::mutex held_mutex;
std::vector<int> held_descriptors;

}  // namespace

std::string lock_file_name(std::string_view name) {
    std::string result;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(name.data());
    auto remaining = static_cast<utf8proc_ssize_t>(name.size());
    while (remaining > 0) {
        utf8proc_int32_t code_point = -1;
        utf8proc_ssize_t used = utf8proc_iterate(bytes, remaining, &code_point);
        if (used <= 0) {
            // A byte that starts no valid character counts as one non-letter.
            result.push_back('-');
            used = 1;
        } else if (is_letter_or_digit(code_point)) {
            result.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(used));
        } else {
            result.push_back('-');
        }
        bytes += used;
        remaining -= used;
    }
    return result + ".lock";
}

std::optional<long> acquire_instance_lock(std::string_view name,
                                          const std::filesystem::path& data_root) {
    const std::filesystem::path folder = data_root / "locks";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / lock_file_name(name);

    int descriptor = -1;
    do {
        descriptor = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        throw std::system_error(errno, std::generic_category(),
                                "Sperrdatei " + file.string() + " kann nicht geöffnet werden");
    }

    int locked = -1;
    do {
        locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(descriptor);
        return std::nullopt;
    }

    const std::lock_guard guard(held_mutex);
    held_descriptors.push_back(descriptor);
    return descriptor;
}

}  // namespace quellmar::platform
