// The browser opener, run against a stand-in xdg-open on a private PATH so
// that no real browser is started.
#include "platform/browser.hpp"

#include "support/sandbox.hpp"

#include <gtest/gtest.h>

namespace quellmar::platform {
namespace {

using quellmar::testing::ScopedEnv;
using quellmar::testing::TempFolder;
using quellmar::testing::read_file;
namespace fs = std::filesystem;

// A stand-in xdg-open that records its arguments, one a line.
void fake_opener(const TempFolder& folder, const fs::path& record, int exit_code) {
    const fs::path file =
        folder.write("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                                         record.string() + "'; done\nexit " + std::to_string(exit_code) + "\n");
    fs::permissions(file, fs::perms::owner_all);
}

TEST(Browser, OpensTheAddressWithXdgOpen) {
    struct Case {
        int exit_code;
        bool opened;
    };
    for (const Case c : {Case{0, true}, Case{3, false}}) {
        TempFolder temp;
        const fs::path record = temp.path() / "args";
        fake_opener(temp, record, c.exit_code);
        ScopedEnv path("PATH", (temp.path() / "bin").string());
        const std::string url = "http://127.0.0.1:8765/?a=1&b=2 x";
        EXPECT_EQ(open_in_browser(url), c.opened) << c.exit_code;
        EXPECT_EQ(read_file(record), url + "\n");
    }
}

TEST(Browser, WithoutXdgOpenNothingIsOpened) {
    TempFolder temp;
    ScopedEnv path("PATH", temp.path().string());
    EXPECT_FALSE(open_in_browser("http://127.0.0.1:8765/"));
}

}  // namespace
}  // namespace quellmar::platform
