// The code-root and data-root rules of every system, checked through
// LayoutFacts, and the facts this test program finds about itself.
#include "frame/locations.hpp"

#include "support/sandbox.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#define NOMINMAX
#include <windows.h>
#endif

namespace quellmar::frame {
namespace {

using quellmar::testing::ScopedEnv;
using ::testing::Message;
using quellmar::testing::TempFolder;
namespace fs = std::filesystem;

// Sets fixed facts shared by all cases, so each expected root can be written as a plain path.
// Callers set the other fields, such as resource_dir or xdg_data_home, per case.
LayoutFacts facts_for(Layout layout, System system) {
    LayoutFacts facts;
    facts.layout = layout;
    facts.system = system;
    facts.source_dir = "/src/quellmar";
    facts.executable_dir = "/opt/quellmar/bin";
    facts.home = "/home/anna";
    return facts;
}

TEST(Locations, RootsFollowLayoutAndSystem) {
    struct Case {
        const char* label;
        Layout layout;
        System system;
        std::optional<fs::path> resource_dir;
        fs::path code_root;
        fs::path data_root;
    };
    // In the development layout both roots are the source directory, whatever the system or
    // resource folder. In the installed layout the code root is the resource folder when one is
    // known, otherwise the executable folder. The installed data root lies under home, in
    // .local/share on other systems and in Library/Application Support on macOS; on Windows it is
    // the executable folder.
    const Case cases[] = {
        {"development linux", Layout::development, System::other, std::nullopt, "/src/quellmar",
         "/src/quellmar"},
        {"development windows", Layout::development, System::windows, fs::path("/opt/quellmar/share"),
         "/src/quellmar", "/src/quellmar"},
        {"development macos", Layout::development, System::macos, std::nullopt, "/src/quellmar",
         "/src/quellmar"},
        {"installed linux with resources", Layout::installed, System::other,
         fs::path("/opt/quellmar/share/quellmar"), "/opt/quellmar/share/quellmar",
         "/home/anna/.local/share/Ostrevan/Quellmar"},
        {"installed linux without resources", Layout::installed, System::other, std::nullopt,
         "/opt/quellmar/bin", "/home/anna/.local/share/Ostrevan/Quellmar"},
        {"installed macos", Layout::installed, System::macos, std::nullopt, "/opt/quellmar/bin",
         "/home/anna/Library/Application Support/Ostrevan/Quellmar"},
        {"installed windows", Layout::installed, System::windows, std::nullopt, "/opt/quellmar/bin",
         "/opt/quellmar/bin"},
    };
    for (const Case& c : cases) {
        LayoutFacts facts = facts_for(c.layout, c.system);
        facts.resource_dir = c.resource_dir;
        EXPECT_EQ(code_root_for(facts), c.code_root) << c.label;
        EXPECT_EQ(data_root_for(facts), c.data_root) << c.label;
    }
}

TEST(Locations, WindowsReleaseFolderUsesParentOnlyWithSettingsFile) {
    struct Case {
        const char* folder;
        bool settings_above;
        bool parent_expected;
    };
    // Folder names are matched whole and ignoring case, so Releases and Debug keep the executable
    // folder even with a settings file above them.
    const Case cases[] = {
        {"Release", true, true},   {"release", true, true},  {"RELEASE", true, true},
        {"Release", false, false}, {"Debug", true, false},   {"Releases", true, false},
    };
    for (const Case& c : cases) {
        // A new temporary folder for each case keeps one case's settings file from reaching the
        // next case.
        TempFolder temp;
        const fs::path executable_dir = temp.path() / c.folder;
        fs::create_directories(executable_dir);
        if (c.settings_above) temp.write("faehre_config.json", "{}");
        LayoutFacts facts = facts_for(Layout::installed, System::windows);
        facts.executable_dir = executable_dir;
        EXPECT_EQ(data_root_for(facts), c.parent_expected ? temp.path() : executable_dir)
            << c.folder << " settings above: " << c.settings_above;
        // Only the data root moves to the parent, while the code root stays in the executable
        // folder.
        EXPECT_EQ(code_root_for(facts), executable_dir) << c.folder;
    }
}

TEST(Locations, WindowsReleaseFolderIgnoresSettingsFolderOfThatName) {
    TempFolder temp;
    const fs::path executable_dir = temp.path() / "Release";
    fs::create_directories(executable_dir);
    // A directory bearing the settings file's name does not count, so the data root stays in the
    // executable folder.
    fs::create_directories(temp.path() / "faehre_config.json");  // a folder, not the file
    LayoutFacts facts = facts_for(Layout::installed, System::windows);
    facts.executable_dir = executable_dir;
    EXPECT_EQ(data_root_for(facts), executable_dir);
}

TEST(Locations, XdgDataHomeIsTrimmedAndExpanded) {
    struct Case {
        std::optional<std::string> xdg;
        fs::path expected;
    };
    // XDG_DATA_HOME is trimmed of blanks, tabs and newlines, and an unset, empty or blank value
    // falls back to .local/share under home. A leading ~ stands for home, so ~/daten becomes
    // home/daten. A ~ that is not the first element is kept as written.
    const Case cases[] = {
        {std::nullopt, "/home/anna/.local/share/Ostrevan/Quellmar"},
        {"", "/home/anna/.local/share/Ostrevan/Quellmar"},
        {" \t\n", "/home/anna/.local/share/Ostrevan/Quellmar"},
        {"/data/xdg", "/data/xdg/Ostrevan/Quellmar"},
        {"  /data/xdg \n", "/data/xdg/Ostrevan/Quellmar"},
        {"~", "/home/anna/Ostrevan/Quellmar"},
        {" ~/daten ", "/home/anna/daten/Ostrevan/Quellmar"},
        {"~//daten", "/home/anna/daten/Ostrevan/Quellmar"},
        {"/data/~", "/data/~/Ostrevan/Quellmar"},
    };
    for (const Case& c : cases) {
        LayoutFacts facts = facts_for(Layout::installed, System::other);
        facts.xdg_data_home = c.xdg;
        EXPECT_EQ(data_root_for(facts), c.expected) << (c.xdg ? "'" + *c.xdg + "'" : "unset");
    }
    // macOS does not look at XDG_DATA_HOME.
    LayoutFacts mac = facts_for(Layout::installed, System::macos);
    mac.xdg_data_home = "/data/xdg";
    EXPECT_EQ(data_root_for(mac), "/home/anna/Library/Application Support/Ostrevan/Quellmar");
}

TEST(Locations, OverrideWinsOverEveryLayoutRuleUnlessBlank) {
    TempFolder temp;
    // The Release folder with a settings file above it and the XDG value give every fallback rule
    // a result of its own, so the override is checked against each rule.
    fs::create_directories(temp.path() / "Release");
    temp.write("faehre_config.json", "{}");
    for (Layout layout : {Layout::development, Layout::installed}) {
        for (System system : {System::windows, System::macos, System::other}) {
            // Layout and system are cast to int, so that the trace names each combination.
            SCOPED_TRACE(Message() << "layout " << static_cast<int>(layout) << ", system "
                                            << static_cast<int>(system));
            LayoutFacts facts = facts_for(layout, system);
            facts.executable_dir = temp.path() / "Release";
            facts.xdg_data_home = "/data/xdg";
            // Takes the roots without an override first, for comparison once the override is
            // blank.
            const fs::path data_without = data_root_for(facts);
            const fs::path code_without = code_root_for(facts);

            facts.data_root_override = "/srv/quellmar-daten";
            EXPECT_EQ(data_root_for(facts), "/srv/quellmar-daten");
            // The override moves the data only, never the resources.
            EXPECT_EQ(code_root_for(facts), code_without);
            // An override made only of whitespace is ignored, and both roots fall back to exactly
            // the values they had without an override.
            for (const char* blank : {"", " \t", "\n"}) {
                facts.data_root_override = blank;
                EXPECT_EQ(data_root_for(facts), data_without);
            }
        }
    }
}

TEST(Locations, TestProgramRunsInDevelopmentLayout) {
    // QUELLMAR_SOURCE_DIR names the source directory; weakly_canonical makes the comparison with
    // the resolved roots ignore links and dot elements.
    const fs::path source = fs::weakly_canonical(QUELLMAR_SOURCE_DIR);
    const LayoutFacts facts = current_layout_facts();
    EXPECT_EQ(facts.layout, Layout::development);
    EXPECT_EQ(current_layout(), Layout::development);
#ifdef _WIN32
    // The executable folder in the facts must equal the canonical folder of this running program.
    // The path is read from the module path on Windows and from /proc/self/exe elsewhere.
    wchar_t own_path[32768] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, own_path, 32768), 0u);
    EXPECT_EQ(facts.executable_dir, fs::canonical(fs::path(own_path)).parent_path());
#else
    EXPECT_EQ(facts.executable_dir, fs::canonical("/proc/self/exe").parent_path());
#endif
    // data_root() reads the QUELLMAR_DATA_ROOT variable. When it is unset or blank the data root
    // stays the source directory, and a set value replaces it. The code root never follows the
    // variable.
    EXPECT_EQ(code_root(), source);
    {
        ScopedEnv unset("QUELLMAR_DATA_ROOT", std::nullopt);
        EXPECT_EQ(data_root(), source);
    }
    {
        ScopedEnv blank("QUELLMAR_DATA_ROOT", "  ");
        EXPECT_EQ(data_root(), source);
    }
    {
        TempFolder temp;
        ScopedEnv set("QUELLMAR_DATA_ROOT", temp.path().string());
        EXPECT_EQ(data_root(), temp.path());
        EXPECT_EQ(code_root(), source);
        // Reading the roots creates nothing.
        EXPECT_TRUE(fs::is_empty(temp.path()));
    }
}

}  // namespace
}  // namespace quellmar::frame
