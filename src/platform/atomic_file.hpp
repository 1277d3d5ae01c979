// Replaces a file's content as a whole: a sibling temporary file is written,
// flushed to disk and renamed over the target, so a reader or a crash sees
// either the old or the new content, never a mix.
#pragma once

#include <filesystem>
#include <string_view>

namespace quellmar::platform {

// Fails with std::system_error; the temporary file is gone then.
void replace_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace quellmar::platform
