/*
 * On POSIX, std::filesystem::canonical already resolves links, so any error it reports becomes an
 * empty result.
 */
#include "platform/final_path.hpp"

#include <system_error>

namespace quellmar::platform {

std::optional<std::filesystem::path> final_path(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(path, error);
    if (error) return std::nullopt;
    return resolved;
}

}  // namespace quellmar::platform
