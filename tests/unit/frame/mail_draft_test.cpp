// The support mail: where Thunderbird is looked for, the exact programs and
// arguments started for the Thunderbird, mailto and Windows paths, and the
// encodings of the mailto address and the attachment's file URI. A stand-in
// system records every start; nothing real is run.
#include "frame/mail_draft.hpp"

#include "support/sandbox.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <system_error>

namespace quellmar::frame {
namespace {

using quellmar::testing::ScopedEnv;
using quellmar::testing::TempFolder;
namespace fs = std::filesystem;
using Argv = std::vector<std::string>;

// Holds one recorded start: the argument list, the timeout passed, and what was to happen when the
// timeout ran out.
struct Start {
    Argv argv;
    std::chrono::milliseconds timeout;
    platform::OnTimeout on_timeout;
};

// A system made of tables: environment, files, programs on the path and
// what each started program does.
struct StandInSystem {
    System system = System::other;
    std::map<std::string, std::string> environment;
    std::set<std::string> files;
    std::map<std::string, std::string> on_path;
    // results and not_startable are keyed by argv[0]. A program in neither table starts and
    // reports exit code 0 with no output.
    std::map<std::string, platform::ProcessResult> results;  // by argv[0]
    std::set<std::string> not_startable;                     // by argv[0]
    std::vector<Start> starts;
    std::vector<std::string> shell_opened;

    // The seams capture this, so the StandInSystem must outlive every call made through them; each
    // test keeps it alive for the whole test.
    MailSeams seams() {
        MailSeams seams;
        seams.system = system;
        seams.run_process = [this](const Argv& argv, std::chrono::milliseconds timeout,
                                   platform::OnTimeout on_timeout) {
            // Each start is recorded before any failure is thrown, so a start that could not run
            // still counts.
            starts.push_back({argv, timeout, on_timeout});
            if (not_startable.count(argv.at(0))) {
                // A program listed as not startable throws system_error with ENOENT.
                throw std::system_error(ENOENT, std::generic_category(), argv.at(0));
            }
            const auto found = results.find(argv.at(0));
            return found == results.end() ? platform::ProcessResult{0, "", "", false} : found->second;
        };
        seams.find_on_path = [this](const std::string& program) -> std::optional<std::string> {
            const auto found = on_path.find(program);
            if (found == on_path.end()) return std::nullopt;
            return found->second;
        };
        seams.environment = [this](const std::string& name) -> std::optional<std::string> {
            const auto found = environment.find(name);
            if (found == environment.end()) return std::nullopt;
            return found->second;
        };
        // A path counts as a file only when its string matches an entry exactly, with no
        // normalising of separators or case.
        seams.is_regular_file = [this](const fs::path& path) { return files.count(path.string()) > 0; };
        // Opening through the shell is recorded and reports success in each call.
        seams.shell_open = [this](const std::string& address) {
            shell_opened.push_back(address);
            return true;
        };
        return seams;
    }
};

// Builds the candidate path that find_thunderbird is expected to test under a program files root.
std::string in_program_files(const std::string& root) {
    return (fs::path(root) / "Mozilla Thunderbird" / "thunderbird.exe").string();
}

TEST(MailDraft, FindThunderbirdTriesEnvironmentThenSearchPath) {
    const std::string pf = "C:\\Program Files";
    const std::string pf86 = "C:\\Program Files (x86)";
    struct Case {
        const char* what;
        System system;
        std::map<std::string, std::string> environment;
        std::set<std::string> files;
        std::optional<platform::ProcessResult> where;  // absent: where.exe cannot start
        std::map<std::string, std::string> on_path;
        std::optional<std::string> expected;
        bool where_started;
    };
    // Exit code 1 and output wrapped in blanks and CR LF: the search must trim the output to the
    // one listed path and accept it despite the nonzero exit.
    const platform::ProcessResult where_finds{1, "  \r\nD:\\Apps\\TB\\thunderbird.exe \r\n\r\n", "", false};
    // On Windows the PROGRAMFILES candidate wins over PROGRAMFILES(X86), which wins over the
    // answer from where.exe. Every Windows case starts where.exe once with a five-second timeout,
    // even when a program files candidate was found. Its answer is dropped when it timed out,
    // could not start or names no existing file. Other systems use the search path and never start
    // where.exe.
    const Case cases[] = {
        {"program files first", System::windows, {{"PROGRAMFILES", pf}, {"PROGRAMFILES(X86)", pf86}},
         {in_program_files(pf), in_program_files(pf86)}, where_finds, {}, in_program_files(pf), true},
        {"x86 folder", System::windows, {{"PROGRAMFILES", pf}, {"PROGRAMFILES(X86)", pf86}},
         {in_program_files(pf86)}, where_finds, {}, in_program_files(pf86), true},
        {"search path when program files lack it", System::windows, {{"PROGRAMFILES", pf}},
         {"D:\\Apps\\TB\\thunderbird.exe"}, where_finds, {}, "D:\\Apps\\TB\\thunderbird.exe", true},
        {"where.exe missing", System::windows, {{"PROGRAMFILES", pf}}, {"D:\\Apps\\TB\\thunderbird.exe"},
         std::nullopt, {}, std::nullopt, true},
        {"where.exe timed out", System::windows, {}, {"D:\\Apps\\TB\\thunderbird.exe"},
         platform::ProcessResult{-1, "D:\\Apps\\TB\\thunderbird.exe\r\n", "", true}, {}, std::nullopt, true},
        {"listed but not a file", System::windows, {}, {}, where_finds, {}, std::nullopt, true},
        {"empty variable adds no relative candidate", System::windows, {{"PROGRAMFILES", ""}},
         {in_program_files("")}, platform::ProcessResult{1, "", "", false}, {}, std::nullopt, true},
        {"linux path", System::other, {}, {"/usr/bin/thunderbird"}, where_finds,
         {{"thunderbird", "/usr/bin/thunderbird"}}, "/usr/bin/thunderbird", false},
        {"linux without it", System::other, {}, {"D:\\Apps\\TB\\thunderbird.exe"}, where_finds, {},
         std::nullopt, false},
    };
    // An empty PROGRAMFILES gives no candidate, even though the relative path it would form is
    // listed as a file.
    for (const Case& c : cases) {
        StandInSystem stand_in;
        stand_in.system = c.system;
        stand_in.environment = c.environment;
        stand_in.files = c.files;
        stand_in.on_path = c.on_path;
        // A missing result means where.exe cannot start at all, which must count as not found
        // rather than as an error.
        if (c.where) stand_in.results["where.exe"] = *c.where;
        else stand_in.not_startable.insert("where.exe");

        const std::optional<fs::path> found = find_thunderbird(stand_in.seams());

        EXPECT_EQ(found ? std::optional<std::string>(found->string()) : std::nullopt, c.expected) << c.what;
        if (c.where_started) {
            ASSERT_EQ(stand_in.starts.size(), 1u) << c.what;
            EXPECT_EQ(stand_in.starts[0].argv, (Argv{"where.exe", "thunderbird.exe"})) << c.what;
            EXPECT_EQ(stand_in.starts[0].timeout, std::chrono::seconds(5)) << c.what;
        } else {
            EXPECT_TRUE(stand_in.starts.empty()) << c.what;
        }
    }
}

TEST(MailDraft, MailtoEncodesSubjectAndBodyBytes) {
    // Subject and body are percent-encoded byte by byte. Letters, digits and ~ _ . - / stay as
    // they are, a blank becomes %20 rather than +, a newline becomes %0A, and any other byte
    // becomes two upper-case hex digits.
    const std::string head =
        "mailto:support@example.org?subject=Quellmar%20-%20Fehlerbericht&body=Guten%20Tag%2C%0A%0Abei%20"
        "Quellmar%20ist%20ein%20Problem%20aufgetreten.%20Der%20automatisch%20begrenzte%20Fehlerbericht%20"
        "ist%20angeh%C3%A4ngt.%0A%0ABitte%20erg%C3%A4nzen%20Sie%20hier%20kurz%2C%20was%20Sie%20gerade%20"
        "tun%20wollten.%0A";
    struct Case {
        std::string path;
        std::string encoded_tail;
    };
    // The report path follows a "Bericht:" line at the end of the body. &, ?, #, %, +, =, ;,
    // quotes, colon and backslash are all encoded, so that the address keeps its structure.
    const Case cases[] = {
        {"/r/a.txt", "%0ABericht%3A%20/r/a.txt"},
        {"/r/J\xC3\xB6rn Petersen/x.txt", "%0ABericht%3A%20/r/J%C3%B6rn%20Petersen/x.txt"},
        {"/r/a&b?c#d%e+f=g;h'i\"j.txt", "%0ABericht%3A%20/r/a%26b%3Fc%23d%25e%2Bf%3Dg%3Bh%27i%22j.txt"},
        {"/r/~_.-/\xE2\x82\xAC.txt", "%0ABericht%3A%20/r/~_.-/%E2%82%AC.txt"},
        {"C:\\Users\\x y.txt", "%0ABericht%3A%20C%3A%5CUsers%5Cx%20y.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_mailto("support@example.org", c.path), head + c.encoded_tail) << c.path;
    }
}

TEST(MailDraft, FileUriFollowsEachSystemsPathForm) {
    struct Case {
        std::string path;
        System system;
        std::string expected;
    };
    const Case cases[] = {
        {"/tmp/a b/\xC3\xA4%#?.txt", System::other, "file:///tmp/a%20b/%C3%A4%25%23%3F.txt"},
        {"C:\\Users\\J\xC3\xB6rn Petersen\\AppData\\x y.txt", System::windows,
         "file:///C:/Users/J%C3%B6rn%20Petersen/AppData/x%20y.txt"},
        {"\\\\server\\share\\a b.txt", System::windows, "file://server/share/a%20b.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(file_uri(c.path, c.system), c.expected) << c.path;
}

// Members are built in declaration order, so the report file is written before its canonical path
// is taken. The ScopedEnv supplies the recipient address that every expected mail carries.
class MailDraftPrepare : public ::testing::Test {
protected:
    TempFolder folder;
    ScopedEnv contact{"QUELLMAR_SUPPORT_MAIL", "support@example.org"};
    StandInSystem stand_in;
    fs::path report = folder.write("Bericht Ordner/Quellmar-Fehlerbericht-20250301-140509.txt", "x");
    std::string canonical = fs::canonical(report).string();
};

TEST_F(MailDraftPrepare, ThunderbirdGetsAComposeWindowWithTheReportAttached) {
    stand_in.on_path["thunderbird"] = "/usr/bin/thunderbird";
    stand_in.files.insert("/usr/bin/thunderbird");
    // A relative, non-canonical path still attaches the canonical file.
    const fs::path winding = report.parent_path() / ".." / "Bericht Ordner" / report.filename();

    // True means a compose window was started; the paths through the mail handler below return
    // false.
    EXPECT_TRUE(prepare_error_email(winding, stand_in.seams()));

    ASSERT_EQ(stand_in.starts.size(), 1u);
    const Start& start = stand_in.starts[0];
    // The compose argument is a single list of key='value' pairs, with the attachment given as the
    // file URI of the canonical report path.
    const std::string compose = std::string("to='support@example.org',subject='Quellmar - Fehlerbericht',body='") +
                             std::string(MAIL_BODY) + "',attachment='" + file_uri(canonical, System::other) + "'";
    EXPECT_EQ(start.argv, (Argv{"/usr/bin/thunderbird", "-compose", compose}));
    // The blank is encoded, and so is a Windows path's backslash.
    const std::string separator = fs::path::preferred_separator == '/' ? "/" : "%5C";
    EXPECT_NE(compose.find("Bericht%20Ordner" + separator + "Quellmar-Fehlerbericht-20250301-140509.txt'"),
              std::string::npos);
    EXPECT_EQ(start.on_timeout, platform::OnTimeout::leave_running);
    EXPECT_EQ(start.timeout, std::chrono::milliseconds(0));
    EXPECT_TRUE(stand_in.shell_opened.empty());
}

TEST_F(MailDraftPrepare, WithoutThunderbirdTheDefaultMailProgramGetsTheMailtoAddress) {
    // Without a compose program the call returns false and hands the mailto address, built from
    // the canonical path, to xdg-open.
    EXPECT_FALSE(prepare_error_email(report, stand_in.seams()));

    ASSERT_EQ(stand_in.starts.size(), 1u);
    EXPECT_EQ(stand_in.starts[0].argv, (Argv{"xdg-open", error_mailto("support@example.org", canonical)}));
    EXPECT_EQ(stand_in.starts[0].on_timeout, platform::OnTimeout::leave_running);
}

TEST_F(MailDraftPrepare, MissingMailHandlerIsNotAnError) {
    // An xdg-open that cannot start still gives false instead of an exception; the failed attempt
    // is the one recorded start.
    stand_in.not_startable.insert("xdg-open");
    EXPECT_FALSE(prepare_error_email(report, stand_in.seams()));
    EXPECT_EQ(stand_in.starts.size(), 1u);
}

TEST_F(MailDraftPrepare, WindowsWithoutThunderbirdAlsoShowsTheReportInExplorer) {
    // PROGRAMFILES is set, but no candidate file exists and where.exe reports exit 0 with no
    // output, so nothing is found.
    stand_in.system = System::windows;
    stand_in.environment["PROGRAMFILES"] = "C:\\Program Files";

    EXPECT_FALSE(prepare_error_email(report, stand_in.seams()));

    // On Windows the mailto address goes to the shell instead of xdg-open, and explorer.exe is
    // started to select the report. The first start is the where.exe search.
    EXPECT_EQ(stand_in.shell_opened, (std::vector<std::string>{error_mailto("support@example.org", canonical)}));
    ASSERT_EQ(stand_in.starts.size(), 2u);
    EXPECT_EQ(stand_in.starts[0].argv, (Argv{"where.exe", "thunderbird.exe"}));
    EXPECT_EQ(stand_in.starts[1].argv, (Argv{"explorer.exe", "/select,", canonical}));
    EXPECT_EQ(stand_in.starts[1].on_timeout, platform::OnTimeout::leave_running);
}

TEST_F(MailDraftPrepare, WindowsWithThunderbirdStartsOnlyThunderbird) {
    stand_in.system = System::windows;
    stand_in.environment["PROGRAMFILES"] = "C:\\Program Files";
    stand_in.files.insert(in_program_files("C:\\Program Files"));

    EXPECT_TRUE(prepare_error_email(report, stand_in.seams()));

    // The first of the two starts is the where.exe search, which runs even though the program
    // files candidate was found.
    ASSERT_EQ(stand_in.starts.size(), 2u);
    EXPECT_EQ(stand_in.starts[1].argv.at(0), in_program_files("C:\\Program Files"));
    EXPECT_EQ(stand_in.starts[1].argv.at(1), "-compose");
    EXPECT_TRUE(stand_in.shell_opened.empty());
}

TEST_F(MailDraftPrepare, ProgramsThatCannotStartFailTheCall) {
    struct Case {
        const char* what;
        bool thunderbird;
        std::string failing;
    };
    // Unlike xdg-open, a compose program or explorer.exe that cannot start makes
    // prepare_error_email throw the system_error.
    const Case cases[] = {
        {"thunderbird", true, "/usr/bin/thunderbird"},
        {"explorer", false, "explorer.exe"},
    };
    for (const Case& c : cases) {
        // A fresh StandInSystem per case keeps the starts and the failing program of one case out
        // of the other. In the explorer case, with no PROGRAMFILES and an empty where.exe answer,
        // the call reaches explorer.exe.
        StandInSystem fresh;
        fresh.system = c.thunderbird ? System::other : System::windows;
        if (c.thunderbird) {
            fresh.on_path["thunderbird"] = "/usr/bin/thunderbird";
            fresh.files.insert("/usr/bin/thunderbird");
        }
        fresh.not_startable.insert(c.failing);
        EXPECT_THROW(prepare_error_email(report, fresh.seams()), std::system_error) << c.what;
    }
}

}  // namespace
}  // namespace quellmar::frame
