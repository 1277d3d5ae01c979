// Where an existing file or folder really is, with every link, junction and
// "." or ".." resolved by the system itself: the only answer to "is this
// inside that folder" that a link cannot fool. std::filesystem::canonical
// does this on Linux, but not on Windows, where it sees no reparse points.
#pragma once

#include <filesystem>
#include <optional>

namespace quellmar::platform {

// Empty when the path cannot be opened (missing, no access, a link loop).
std::optional<std::filesystem::path> final_path(const std::filesystem::path& path);

}  // namespace quellmar::platform
