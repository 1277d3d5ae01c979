/*
 * Tests the installation identity. Validation turns every accepted spelling of a version-4 UUID
 * into lowercase hyphenated form, and returns an empty string otherwise. get_installation_id keeps
 * a file copy and a registry copy in step, with a valid registry value preferred. The tests also
 * cover per-platform default locations and appending the identity to a URL. FakeRegistry stands
 * behind the RegistryCopy read and write callbacks and counts writes. The TempFolder fixture gives
 * each test its own folder and removes it afterwards.
 */
#include "frame/identity.hpp"

#include "frame/errors.hpp"

#include "support/sandbox.hpp"
#include "support/scoped_registry_value.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <system_error>

namespace quellmar::frame {
namespace {

namespace fs = std::filesystem;

// A is a version-4 UUID, with third group starting "4" and variant digit "8". A_BRACED_UPPER
// spells the same value differently, and B is a different valid one.
const std::string A = "3f2b8c1e-9d4a-4e6b-8a5c-1f2e3d4c5b6a";
const std::string A_BRACED_UPPER = "{3F2B8C1E-9D4A-4E6B-8A5C-1F2E3D4C5B6A}";
const std::string B = "0d9c6a3e-5b1f-4c2d-9e8f-7a6b5c4d3e2f";
// A well-formed UUID whose version digit is 1, used wherever validation must reject a proper UUID
// of the wrong version.
const std::string VERSION_1 = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Parent folders are created first. Binary mode keeps "\r\n" exactly as given, so the cases can
// check that a file is left byte for byte.
void write_bytes(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // A random number in the name keeps parallel or repeated runs from sharing a folder.
        root_ = fs::temp_directory_path() / ("quellmar-identity-" + std::to_string(random()));
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

// Stands in for the registry so the repair rules can be checked here.
struct FakeRegistry {
    // nullopt means the registry holds no value at all.
    std::optional<std::string> value;
    // Counting writes lets the cases tell an untouched registry from one repaired exactly once.
    int writes = 0;
    // The callbacks capture this, so the returned RegistryCopy must not outlive the FakeRegistry.
    // Its writes are seen by later reads through the same object.
    RegistryCopy copy() {
        return {[this] { return value; },
                [this](const std::string& written) {
                    value = written;
                    ++writes;
                }};
    }
};

TEST(InstallationIdValidation, AcceptsThePythonUuidFormsOfVersion4Only) {
    struct Case { std::string candidate; std::string expected; };
    // Hex case, braces, a lowercase "urn:uuid:" prefix, missing hyphens, surrounding white space
    // and a stray trailing brace or hyphen are accepted. The version must be 4 and the variant
    // digit 8, 9, a or b. An uppercase prefix, a wrong length or non-hex digits give "".
    const Case cases[] = {
        {A, A},
        {"3F2B8C1E-9D4A-4E6B-8A5C-1F2E3D4C5B6A", A},
        {A_BRACED_UPPER, A},
        {"urn:uuid:" + A, A},
        {"urn:uuid:{" + A + "}", A},
        {"3f2b8c1e9d4a4e6b8a5c1f2e3d4c5b6a", A},
        {" \t" + A + "\r\n", A},
        {"\xC2\xA0" + A + "\xE2\x80\x83", A},  // Unicode white space around
        {"{{" + A + "}}", A},
        {A + "}", A},
        {A + "-", A},
        {"3f2b8c1e-9d4a-4e6b-9a5c-1f2e3d4c5b6a", "3f2b8c1e-9d4a-4e6b-9a5c-1f2e3d4c5b6a"},
        {"3f2b8c1e-9d4a-4e6b-Ba5c-1f2e3d4c5b6a", "3f2b8c1e-9d4a-4e6b-ba5c-1f2e3d4c5b6a"},
        {VERSION_1, ""},
        {"3f2b8c1e-9d4a-5e6b-8a5c-1f2e3d4c5b6a", ""},  // version 5
        {"3f2b8c1e-9d4a-4e6b-7a5c-1f2e3d4c5b6a", ""},  // NCS variant
        {"3f2b8c1e-9d4a-4e6b-ca5c-1f2e3d4c5b6a", ""},  // Microsoft variant
        {"URN:UUID:" + A, ""},
        {"3f2b8c1e-9d4a-4e6b-8a5c-1f2e3d4c5b6", ""},
        {"3f2b8c1e-9d4a-4e6b-8a5c-1f2e3d4c5b6a0", ""},
        {"3g2b8c1e-9d4a-4e6b-8a5c-1f2e3d4c5b6a", ""},
        {"3f2b8c1e 9d4a 4e6b 8a5c 1f2e3d4c5b6a", ""},
        {"", ""},
        {"keine-uuid", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(validate_installation_id(c.candidate), c.expected) << c.candidate;
}

TEST(InstallationIdValidation, NewIdentitiesAreDistinctVersion4Uuids) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string id = new_installation_id();
        // Each new identity must validate to itself, so it is already in normalized form.
        EXPECT_EQ(validate_installation_id(id), id);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 64u);
}

class InstallationId : public TempFolder {};

TEST_F(InstallationId, CopiesRepairEachOtherAndTheRegistryWins) {
    struct Case {
        const char* name;
        std::optional<std::string> registry;
        std::optional<std::string> file;  // nullopt: no file
        std::string expected;             // empty: a new identity
        std::optional<std::string> file_after;  // nullopt: identity + "\n"
        bool registry_written;
    };
    const Case cases[] = {
        {"registry A, file B", A, B + "\n", A, std::nullopt, false},
        {"registry empty, file A", std::nullopt, A + "\n", A, A + "\n", true},
        {"both empty", std::nullopt, std::nullopt, "", std::nullopt, true},
        {"file version 1", std::nullopt, VERSION_1 + "\n", "", std::nullopt, true},
        {"file A upper case with braces", A, A_BRACED_UPPER + "\r\n", A, A_BRACED_UPPER + "\r\n", false},
        {"file A braced, registry empty", std::nullopt, A_BRACED_UPPER, A, A_BRACED_UPPER, true},
        {"registry A braced, no file", A_BRACED_UPPER, std::nullopt, A, std::nullopt, false},
        {"registry garbage, file A", "kaputt", A + "\n", A, A + "\n", true},
        {"registry A, file empty", A, "", A, std::nullopt, false},
        {"file not ASCII", std::nullopt, "\xC2\xA0" + A + "\n", "", std::nullopt, true},
        {"both A", A, A + "\n", A, A + "\n", false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder with a missing "sub" level, so writing the file must
        // create its parents.
        const fs::path file = root_ / std::to_string(index++) / "sub" / "installation-id.txt";
        if (c.file) write_bytes(file, *c.file);
        FakeRegistry registry{c.registry};

        const std::string id = get_installation_id(file, registry.copy());

        if (c.expected.empty()) {
            EXPECT_EQ(validate_installation_id(id), id);
            EXPECT_NE(id, A);
            // validate_installation_id(VERSION_1) is "", so this line only rules out an empty
            // identity.
            EXPECT_NE(id, validate_installation_id(VERSION_1));
        } else {
            EXPECT_EQ(id, c.expected);
        }
        EXPECT_EQ(read_bytes(file), c.file_after.value_or(id + "\n"));
        // The registry is written only when its value was missing or invalid, and then with the
        // normalized identity.
        EXPECT_EQ(registry.writes, c.registry_written ? 1 : 0);
        if (c.registry_written) {
            EXPECT_EQ(registry.value, id);
        }
    }
}

TEST_F(InstallationId, NewIdentitySurvivesTheNextCall) {
    const fs::path file = root_ / "a" / "b" / "installation-id.txt";
    FakeRegistry registry;
    const std::string first = get_installation_id(file, registry.copy());
    // The second call finds the identity in both copies and writes neither, hence one write in
    // total.
    const std::string second = get_installation_id(file, registry.copy());
    EXPECT_EQ(first, second);
    EXPECT_EQ(registry.writes, 1);

    // Either copy alone restores the other.
    fs::remove(file);
    EXPECT_EQ(get_installation_id(file, registry.copy()), first);
    registry.value.reset();
    // After the registry is cleared, the file restores it, which counts as a second write.
    EXPECT_EQ(get_installation_id(file, registry.copy()), first);
    EXPECT_EQ(registry.value, first);
}

TEST_F(InstallationId, WriteFailuresAreSystemErrors) {
    write_bytes(root_ / "plain-file", "x");
    // The registry already holds a valid A. The throws below come from writing the file, which is
    // still attempted because the file is absent.
    FakeRegistry registry{A};
    // The folder cannot be created below a file.
    EXPECT_THROW(get_installation_id(root_ / "plain-file" / "installation-id.txt", registry.copy()),
                 std::system_error);
    // The identity file itself is a folder.
    fs::create_directories(root_ / "folder" / "installation-id.txt");
    EXPECT_THROW(get_installation_id(root_ / "folder" / "installation-id.txt", registry.copy()), std::system_error);

    // The registry reads nothing, so a new identity must be stored there, and that write fails.
    const RegistryCopy broken{[] { return std::optional<std::string>(); },
                              [](const std::string&) {
                                  throw std::system_error(std::make_error_code(std::errc::permission_denied));
                              }};
    EXPECT_THROW(get_installation_id(root_ / "ok" / "installation-id.txt", broken), std::system_error);
}

#ifndef _WIN32
TEST_F(InstallationId, DefaultLocationIsTheDataRootOutsideWindows) {
    const char* previous = std::getenv("QUELLMAR_DATA_ROOT");
    // Expectations rather than assertions are used below, so the restore at the end is always
    // reached.
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("QUELLMAR_DATA_ROOT", root_.c_str(), 1);

    EXPECT_EQ(installation_id_path(), product_dir() / "installation-id.txt");
    // Both sides are canonicalized because the temporary path may be spelled differently, for
    // instance through a symbolic link.
    EXPECT_EQ(fs::weakly_canonical(product_dir()), fs::weakly_canonical(root_));
    const std::string id = get_installation_id();
    EXPECT_EQ(read_bytes(root_ / "installation-id.txt"), id + "\n");
    EXPECT_EQ(get_installation_id(), id);

    if (saved) {
        ::setenv("QUELLMAR_DATA_ROOT", saved->c_str(), 1);
    } else {
        ::unsetenv("QUELLMAR_DATA_ROOT");
    }
}
#else
TEST_F(InstallationId, DefaultLocationIsLocalAppDataAndTheRegistryWinsOnWindows) {
    const testing::ScopedEnv data_root("QUELLMAR_DATA_ROOT", (root_ / "data").string());
    const testing::ScopedEnv local_app_data("LOCALAPPDATA", root_.string());
    testing::ScopedRegistryValue registry{std::string(REGISTRY_SUBKEY), std::string(REGISTRY_VALUE_NAME)};
    const fs::path file = root_ / "Ostrevan" / "TidolinExplorer" / "installation-id.txt";

    EXPECT_EQ(installation_id_path(), file);
    // The registry copy wins over a different file and repairs it.
    registry.set(A);
    write_bytes(file, B + "\n");
    EXPECT_EQ(get_installation_id(), A);
    EXPECT_EQ(read_bytes(file), A + "\n");
    // The file alone restores the registry copy.
    registry.clear();
    EXPECT_EQ(get_installation_id(), A);
    EXPECT_EQ(registry.value(), A);
    // On Windows the identity lives under LOCALAPPDATA even when a data root is set.
    EXPECT_FALSE(fs::exists(root_ / "data" / "installation-id.txt"));
}
#endif

TEST(InstallationIdLocation, WindowsUsesLocalAppData) {
    LayoutFacts facts;
    facts.system = System::windows;
    facts.home = "/home/anna";
    struct Case { std::optional<std::string> local_app_data; fs::path expected; };
    // An empty or unset LOCALAPPDATA falls back to AppData/Local under the home folder.
    const Case cases[] = {
        {"/appdata/local", fs::path("/appdata/local") / "Ostrevan" / "TidolinExplorer"},
        {"", fs::path("/home/anna") / "AppData" / "Local" / "Ostrevan" / "TidolinExplorer"},
        {std::nullopt, fs::path("/home/anna") / "AppData" / "Local" / "Ostrevan" / "TidolinExplorer"},
    };
    for (const auto& c : cases) EXPECT_EQ(product_dir_for(facts, c.local_app_data), c.expected);

    facts.system = System::other;
    facts.data_root_override = "/srv/quellmar";
    // Outside Windows the product folder is the data root, and the local app data argument is
    // ignored.
    EXPECT_EQ(product_dir_for(facts, "/appdata/local"), data_root_for(facts));
}

TEST(UrlWithInstallationId, SetsTheParameterAsLastPair) {
    struct Case { std::string url; std::string expected; };
    const std::string id = "installation_id=" + A;
    // Every earlier installation_id pair is removed wherever it was, and one is appended last.
    // Empty pairs from "&&" vanish, "y" gains "=", and the fragment stays at the end. "%20" is
    // re-encoded as "+" while "%2F" is kept.
    const Case cases[] = {
        {"https://u.example/v.json?installation_id=old&b=2&a=1", "https://u.example/v.json?b=2&a=1&" + id},
        {"https://u.example/v.json", "https://u.example/v.json?" + id},
        {"https://u.example/v.json?x=&y&&z=a+b#top", "https://u.example/v.json?x=&y=&z=a+b&" + id + "#top"},
        {"https://u.example/v.json?b=2&installation_id=x&installation_id=y&a=%C3%A4",
         "https://u.example/v.json?b=2&a=%C3%A4&" + id},
        {"https://u.example/v.json?q=a%2Fb%20c", "https://u.example/v.json?q=a%2Fb+c&" + id},
    };
    for (const auto& c : cases) {
        // The braced uppercase identity is normalized to A before it is put in the URL.
        EXPECT_EQ(url_with_installation_id(c.url, A_BRACED_UPPER), c.expected) << c.url;
    }
}

TEST(UrlWithInstallationId, RefusesAnythingButAVersion4Uuid) {
    for (const std::string& bad : {std::string(), VERSION_1, std::string("abc")}) {
        try {
            url_with_installation_id("https://u.example/", bad);
            // Reached only if no exception was thrown, which marks the case as failed.
            ADD_FAILURE() << bad;
        } catch (const ValidationError& error) {
            EXPECT_STREQ(error.what(), "Die Installations-ID ist keine UUID4.");
        }
    }
}

}  // namespace
}  // namespace quellmar::frame
