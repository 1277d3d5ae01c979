/*
 * Checks that ensure_installation_id returns an identity already stored under a temporary data
 * root, and that it matches frame::get_installation_id. The test points the data-root environment
 * variable at a fresh folder and writes the identity file where the platform looks for it. It then
 * calls both functions, restores the variable and deletes the folder.
 */
#include "core/identity/ensure_installation_id.hpp"

#include "frame/identity.hpp"
#include "support/sandbox.hpp"
#include "support/scoped_registry_value.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

namespace quellmar::core {
namespace {

namespace fs = std::filesystem;

TEST(EnsureInstallationId, GivesTheIdentityStoredInTheDataRoot) {
    std::random_device random;
    // The random suffix keeps repeated or parallel runs from sharing a folder or finding each
    // other's identity file.
    const fs::path root = fs::temp_directory_path() / ("quellmar-ensure-id-" + std::to_string(random()));
    fs::create_directories(root);
    const char* previous = std::getenv("QUELLMAR_DATA_ROOT");
    // The value is copied because a later setenv may overwrite the buffer that getenv returned.
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("QUELLMAR_DATA_ROOT", root.c_str(), 1);

#ifdef _WIN32
    // On Windows the identity lives below LOCALAPPDATA, and a registry copy
    // would win over the file: start without one.
    const testing::ScopedEnv local_app_data("LOCALAPPDATA", root.string());
    testing::ScopedRegistryValue registry{std::string(frame::REGISTRY_SUBKEY), std::string(frame::REGISTRY_VALUE_NAME)};
    registry.clear();
    const fs::path file = root / "Ostrevan" / "TidolinExplorer" / "installation-id.txt";
    fs::create_directories(file.parent_path());
#else
    const fs::path file = root / "installation-id.txt";
#endif
    std::ofstream(file) << "{3F2B8C1E-9D4A-4E6B-8A5C-1F2E3D4C5B6A}\n";
    // The file holds braced uppercase text and the result is lowercase without braces, so the call
    // converted the stored identity instead of creating a new one.
    EXPECT_EQ(ensure_installation_id(), "3f2b8c1e-9d4a-4e6b-8a5c-1f2e3d4c5b6a");
    EXPECT_EQ(ensure_installation_id(), frame::get_installation_id());

    if (saved) {
        ::setenv("QUELLMAR_DATA_ROOT", saved->c_str(), 1);
    } else {
        ::unsetenv("QUELLMAR_DATA_ROOT");
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace quellmar::core
