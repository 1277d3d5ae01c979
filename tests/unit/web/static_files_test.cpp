/*
 * Checks that resolve_static maps request paths to files only inside the served root. It covers
 * percent-decoding, directory index files, a fallback to index.html, and refusal of paths or
 * symbolic links that lead outside. It then checks that static_file_answer sets the type, length
 * and caching headers, and that content_type_for picks a media type from the file name. The
 * fixture builds a temporary folder with secret.txt beside the root, a link from inside the root
 * to that folder, and a link to an asset.
 */
#include "web/static_files.hpp"

#include <gtest/gtest.h>

#include "support/sandbox.hpp"
#include "web/media_types.hpp"

namespace quellmar::web {
namespace {

namespace fs = std::filesystem;
using quellmar::testing::TempFolder;

class StaticFilesTest : public ::testing::Test {
protected:
    // secret.txt lies outside root, so any escape from root has a real file to reach. link-out
    // points at the temporary folder itself, which also contains root.
    StaticFilesTest() {
        outside_.write("secret.txt", "geheim");
        root_ = outside_.path() / "root";
        outside_.write("root/index.html", "<!doctype html>");
        outside_.write("root/assets/app-1a2b3c.js", "console.log(1)");
        outside_.write("root/icons/icon.png", "PNG");
        outside_.write("root/docs/index.html", "docs");
#ifdef _WIN32
        // Symbolic links need a privilege on Windows that Wine never grants;
        // without them the cases through links drop out.
        std::error_code error;
        fs::create_directory_symlink(outside_.path(), root_ / "link-out", error);
        if (!error) fs::create_symlink(root_ / "assets" / "app-1a2b3c.js", root_ / "alias.js", error);
        // Both links share one error code, and the second link is only tried when the first
        // succeeded. A failure of either therefore switches off every case that goes through a
        // link.
        links_ = !error;
#else
        // Off Windows the throwing overloads are used, so a failed link creation fails the fixture
        // instead of skipping cases.
        fs::create_directory_symlink(outside_.path(), root_ / "link-out");
        fs::create_symlink(root_ / "assets" / "app-1a2b3c.js", root_ / "alias.js");
#endif
    }

    TempFolder outside_;
    fs::path root_;
    bool links_ = true;
};

TEST_F(StaticFilesTest, ResolvesInsideTheRootOnly) {
    struct Case { std::string path; StaticOutcome outcome; std::string file; };
    // "/%2E%2E/root/index.html" climbs out of root and back in, yet it is still served, so
    // containment is judged on the resolved path rather than on dot segments. "/buchungen/42" and
    // "/%ff%fe" name no file and fall back to index.html. "/icons/fehlt.png" and "/assets/", a
    // directory without index.html, give not_found. "/link-out" is forbidden even though it names
    // a directory.
    const Case cases[] = {
        {"/", StaticOutcome::file, "index.html"},
        {"", StaticOutcome::file, "index.html"},
        {"///assets/app-1a2b3c.js", StaticOutcome::file, "assets/app-1a2b3c.js"},
        {"/assets/app%2D1a2b3c.js", StaticOutcome::file, "assets/app-1a2b3c.js"},
        {"/docs/", StaticOutcome::file, "docs/index.html"},
        {"/buchungen/42", StaticOutcome::file, "index.html"},
        {"/alias.js", StaticOutcome::file, "assets/app-1a2b3c.js"},
        {"/icons/fehlt.png", StaticOutcome::not_found, ""},
        {"/assets/", StaticOutcome::not_found, ""},
        {"/%2e%2e/secret.txt", StaticOutcome::forbidden, ""},
        {"/%2E%2E/root/index.html", StaticOutcome::file, "index.html"},
        {"/assets/../../secret.txt", StaticOutcome::forbidden, ""},
        {"/..%2fsecret.txt", StaticOutcome::forbidden, ""},
        {"/link-out/secret.txt", StaticOutcome::forbidden, ""},
        {"/link-out", StaticOutcome::forbidden, ""},
        {"/index.html%00.png", StaticOutcome::not_found, ""},
        {"/%ff%fe", StaticOutcome::file, "index.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Cases that need a link are skipped only when the fixture could not create the links.
        const bool through_link = c.path.starts_with("/link-out") || c.path == "/alias.js";
        if (through_link && !links_) continue;
        const StaticResolution resolved = resolve_static(root_, c.path);
        EXPECT_EQ(resolved.outcome, c.outcome);
        if (c.outcome == StaticOutcome::file) {
            // The expected path is canonical, so resolve_static must return the path with links
            // followed. "/alias.js" must come back as the asset it points to.
            EXPECT_EQ(resolved.file, fs::canonical(root_ / c.file));
        }
    }
}

TEST_F(StaticFilesTest, AnswerHeadersFollowTheFileName) {
    const HttpAnswer index = static_file_answer(root_ / "index.html");
    EXPECT_EQ(index.headers.at(0), (std::pair<std::string, std::string>{"Content-Type", "text/html; charset=utf-8"}));
    // Header 1 holds the body length: "<!doctype html>" has 15 characters.
    EXPECT_EQ(index.headers.at(1).second, "15");
    EXPECT_EQ(index.headers.at(4), (std::pair<std::string, std::string>{"Cache-Control", "no-cache"}));
    EXPECT_EQ(index.body, "<!doctype html>");

    const HttpAnswer script = static_file_answer(root_ / "assets" / "app-1a2b3c.js");
    EXPECT_EQ(script.headers.at(0).second, "text/javascript; charset=utf-8");
    // 31536000 seconds is 365 days. The hashed asset name gets long, immutable caching, while both
    // index.html files, at the top and under docs, get no-cache.
    EXPECT_EQ(script.headers.at(4).second, "public, max-age=31536000, immutable");
    EXPECT_EQ(static_file_answer(root_ / "docs" / "index.html").headers.at(4).second, "no-cache");

    // A missing file throws std::system_error instead of yielding an answer.
    EXPECT_THROW(static_file_answer(root_ / "fehlt.js"), std::system_error);
}

TEST(MediaTypes, CharsetOnlyForTextAndScript) {
    struct Case { std::string_view name; std::string_view content_type; };
    // The type follows the last extension, matched regardless of case. A.JS is script, a.js.map is
    // JSON, and both archiv.tar.gz and a name without an extension get octet-stream. Only the text
    // and script types carry a charset.
    const Case cases[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"a.css", "text/css; charset=utf-8"},
        {"a.js", "text/javascript; charset=utf-8"},
        {"A.JS", "text/javascript; charset=utf-8"},
        {"a.mjs", "text/javascript; charset=utf-8"},
        {"a.json", "application/json"},
        {"a.js.map", "application/json"},
        {"manifest.webmanifest", "application/manifest+json"},
        {"icon.svg", "image/svg+xml"},
        {"icon.png", "image/png"},
        {"favicon.ico", "image/x-icon"},
        {"bild.webp", "image/webp"},
        {"font.woff2", "font/woff2"},
        {"robots.txt", "text/plain; charset=utf-8"},
        {"archiv.tar.gz", "application/octet-stream"},
        {"LIESMICH", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(content_type_for(c.name), c.content_type) << c.name;
}

}  // namespace
}  // namespace quellmar::web
