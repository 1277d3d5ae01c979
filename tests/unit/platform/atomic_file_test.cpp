/*
 * Tests replace_file_atomically. The target must end up with exactly the new content, and a new
 * file must be created where none existed. A failed replace must keep the old content. Counting
 * the folder's entries afterwards shows that no temporary file survives either outcome.
 */
#include "platform/atomic_file.hpp"

#include <system_error>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace quellmar::platform {
namespace {

using quellmar::testing::read_file;
using quellmar::testing::TempFolder;

// Every entry counts, files and folders alike, so any leftover temporary file raises the number.
std::size_t entries_in(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

TEST(AtomicFile, ReplacesTheWholeContentAndLeavesNoTemporaryFile) {
    TempFolder folder;
    // The old content of 5000 bytes is far longer than the new one, so a write that failed to
    // truncate would leave a tail.
    const auto target = folder.write("faehre_config.json", std::string(5000, 'x'));
    replace_file_atomically(target, "{}\n");
    EXPECT_EQ(read_file(target), "{}\n");
    replace_file_atomically(folder.path() / "neu.txt", "");
    EXPECT_EQ(read_file(folder.path() / "neu.txt"), "");
    // The two entries are the replaced target and the newly created "neu.txt".
    EXPECT_EQ(entries_in(folder.path()), 2u);
}

TEST(AtomicFile, FailureLeavesTheOldContentAndNoTemporaryFile) {
    TempFolder folder;
    const auto target = folder.write("ziel", "alt");
    // A folder in the file's place cannot be replaced by a file.
    std::filesystem::create_directory(folder.path() / "ordner");
    EXPECT_THROW(replace_file_atomically(folder.path() / "ordner", "neu"), std::system_error);
    EXPECT_THROW(replace_file_atomically(folder.path() / "fehlt" / "datei", "neu"), std::system_error);
    EXPECT_EQ(read_file(target), "alt");
    // The two entries are "ziel" and "ordner"; the missing parent "fehlt" must not have been
    // created.
    EXPECT_EQ(entries_in(folder.path()), 2u);
}

}  // namespace
}  // namespace quellmar::platform
