// Error reports: file name and line layout, the log tail and its cut at a
// multi-byte character, the 1,000,000-byte limit, an unreadable log, and that
// nothing but the named sources (never a stored password) gets in.
#include "frame/error_report.hpp"

#include "frame/log.hpp"
#include "support/sandbox.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace quellmar::frame {
namespace {

using quellmar::testing::DataRootSandbox;
using quellmar::testing::ScopedEnv;
using quellmar::testing::read_file;
namespace fs = std::filesystem;

// The sequence that each orphaned byte of a character cut by the tail turns into, as the expected
// values below show.
const std::string REPLACEMENT = "\xEF\xBF\xBD";

// The offset is in seconds: 3600 prints as +01:00 and -9000 as -02:30 in the "Erstellt" line.
DateTime stamp(int year, int month, int day, int hour, int minute, int second, int micro, int offset) {
    return DateTime{Date{year, month, day}, hour, minute, second, micro, offset};
}

// Only the date and whole seconds reach the name. Microseconds and offset are dropped, so
// 14:05:09.123456+01:00 becomes 20250301-140509, and year 987 is padded to 0987.
TEST(ErrorReport, FileNameCarriesTheCreationSecond) {
    struct Case {
        DateTime created;
        std::string expected;
    };
    const Case cases[] = {
        {stamp(2025, 3, 1, 14, 5, 9, 123456, 3600), "Quellmar-Fehlerbericht-20250301-140509.txt"},
        {stamp(2025, 12, 31, 0, 0, 0, 0, -18000), "Quellmar-Fehlerbericht-20251231-000000.txt"},
        {stamp(987, 1, 2, 23, 59, 59, 999999, 0), "Quellmar-Fehlerbericht-09870102-235959.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_report_file_name(c.created), c.expected);
}

TEST(ErrorReport, LayoutWithoutDiagnostics) {
    // Blank space around the error is trimmed but the inner newline stays. An absent version
    // prints "unbekannt", and with no diagnostics the "Diagnose" section is left out entirely.
    const ErrorReportRequest request{.last_error = "  \n Buchung fehlgeschlagen\nZeile zwei \t\n"};
    const std::string report = format_error_report(request, stamp(2025, 3, 1, 14, 5, 9, 123456, 3600),
                                                   "System: Linux 6.1 | Laufzeit: GCC 12", "a\nb\n");
    EXPECT_EQ(report,
              "Quellmar - Fehlerbericht\n"
              "Erstellt: 2025-03-01T14:05:09.123456+01:00\n"
              "Version: unbekannt\n"
              "System: Linux 6.1 | Laufzeit: GCC 12\n"
              "Hinweis: Der Bericht enthält keine Kennwörter.\n"
              "\n"
              "Zuletzt gemeldeter Fehler:\n"
              "Buchung fehlgeschlagen\nZeile zwei\n"
              "\n"
              "Letztes Programmprotokoll:\n"
              "a\nb\n");
}

TEST(ErrorReport, LayoutWithTheWebBridgesDiagnostics) {
    const ErrorReportRequest request{
        .last_error = "\xC2\xA0 \r\n",  // blank only
        .app_name = "Quellmar WebApp",
        .app_version = "2.4.1",
        .diagnostics = {{"Datenbank fehlerfrei", false}, {"Journalmodus", std::string("wal")},
                        {"Windows-Aufgaben", 1LL}, {"Zahl", -42LL}, {"Flagge", true}},
    };
    const std::string report =
        format_error_report(request, stamp(2025, 6, 1, 8, 0, 0, 0, -9000), "S", "");
    EXPECT_EQ(report,
              "Quellmar WebApp - Fehlerbericht\n"
              "Erstellt: 2025-06-01T08:00:00-02:30\n"
              "Version: 2.4.1\n"
              "S\n"
              "Hinweis: Der Bericht enthält keine Kennwörter.\n"
              "\n"
              "Zuletzt gemeldeter Fehler:\n"
              "Kein einzelner Fehlertext gespeichert.\n"
              "\n"
              "Diagnose:\n"
              "Datenbank fehlerfrei: False\n"
              "Journalmodus: wal\n"
              "Windows-Aufgaben: 1\n"
              "Zahl: -42\n"
              "Flagge: True\n"
              "\n"
              "Letztes Programmprotokoll:\n");
}

TEST(ErrorReport, LogTailTakesTheLastBytesAndReplacesACutCharacter) {
    // The body is LOG_TAIL_BYTES-2 bytes. With "AAAA" and the three-byte sign in front, the log is
    // LOG_TAIL_BYTES+5 bytes. Taking the last LOG_TAIL_BYTES drops five bytes, which are the four
    // A's and the sign's first byte. The two orphaned bytes then become two replacements; one more
    // "c" drops a sixth byte and leaves one.
    const std::string body(LOG_TAIL_BYTES - 2, 'b');
    struct Case {
        const char* what;
        std::string log;
        std::string expected;
    };
    const Case cases[] = {
        {"short log whole", "Zeile \xC3\xA4\n", "Zeile \xC3\xA4\n"},
        {"exactly the limit", std::string(LOG_TAIL_BYTES, 'x'), std::string(LOG_TAIL_BYTES, 'x')},
        // The cut leaves the last two bytes of a three-byte euro sign.
        {"cut inside a character", "AAAA\xE2\x82\xAC" + body, REPLACEMENT + REPLACEMENT + body},
        {"only the last byte left", "AAAA\xE2\x82\xAC" + body + "c", REPLACEMENT + body + "c"},
        {"a million bytes", std::string(150'000, 'o') + std::string(LOG_TAIL_BYTES, 'n'),
         std::string(LOG_TAIL_BYTES, 'n')},
    };
    for (const Case& c : cases) EXPECT_EQ(log_tail_text(c.log), c.expected) << c.what;
}

// A missing file and a directory both yield the fixed German prefix plus the system's reason text
// instead of throwing. A readable file afterwards is returned unchanged.
TEST(ErrorReport, UnreadableLogGivesTheReasonInsteadOfTheTail) {
    quellmar::testing::TempFolder folder;
    struct Case {
        fs::path log;
        std::string reason;
    };
    const Case cases[] = {
        {folder.path() / "fehlt.log", "No such file or directory"},
        {folder.path(), "Is a directory"},
    };
    for (const Case& c : cases) {
        const std::string tail = read_log_tail(c.log);
        EXPECT_EQ(tail.rfind("Protokoll konnte nicht gelesen werden: ", 0), 0u) << tail;
        EXPECT_NE(tail.find(c.reason), std::string::npos) << tail;
    }
    const fs::path present = folder.write("da.log", "Zeile\n");
    EXPECT_EQ(read_log_tail(present), "Zeile\n");
}

TEST(ErrorReport, CreatedReportIsNamedByItsTimeAndEndsWithTheStartLine) {
    DataRootSandbox sandbox;
    sandbox.folder().write("logs/Quellmar.log", "2025-03-01 14:05:09+0100 | INFO    | Quellmar | davor\n");

    // The data root comes from the sandbox, so the report lands in its logs/fehlerberichte folder.
    const fs::path report = create_error_report({.last_error = "Zug verpasst"});

    EXPECT_EQ(report.parent_path(), sandbox.path() / "logs" / "fehlerberichte");
    const std::string text = read_file(report);
    std::smatch created;
    ASSERT_TRUE(std::regex_search(text, created, std::regex("\nErstellt: ([^\n]+)\n")));
    // The file name must match the timestamp written inside the report, parsed back from the
    // "Erstellt" line.
    const std::optional<DateTime> stamp = parse_iso_datetime(created[1].str());
    ASSERT_TRUE(stamp.has_value()) << created[1];
    EXPECT_EQ(report.filename().string(), error_report_file_name(*stamp));

    EXPECT_EQ(text.rfind("Quellmar - Fehlerbericht\n", 0), 0u);
    EXPECT_TRUE(std::regex_search(text, std::regex("\nSystem: [^\n]+ \\| [^\n]+\n")));
    EXPECT_NE(text.find("\nZuletzt gemeldeter Fehler:\nZug verpasst\n\nLetztes Programmprotokoll:\n"
                        "2025-03-01 14:05:09+0100 | INFO    | Quellmar | davor\n"),
              std::string::npos);
    // The report ends with the log's start line. So creating a report writes to the program log
    // before the tail is read, and the tail includes that fresh line.
    const std::string last_line = "| Programmprotokoll gestartet oder fortgesetzt.\n";
    ASSERT_GE(text.size(), last_line.size());
    EXPECT_EQ(text.substr(text.size() - last_line.size()), last_line);
}

TEST(ErrorReport, ReportIsCutAtExactlyAMillionBytes) {
    DataRootSandbox sandbox;
    // Near the log's own limit, so the start line still fits without a reset.
    const std::string old_log = std::string(900'000, 'L') + "\n";
    sandbox.folder().write("logs/Quellmar.log", old_log);

    // The 300,000-byte error plus a log tail pushes the report past MAX_BYTES, so the cut has to
    // fall inside the tail.
    const fs::path report = create_error_report({.last_error = std::string(300'000, 'E')});

    const std::string text = read_file(report);
    ASSERT_EQ(text.size(), MAX_BYTES);
    const std::string heading = "Letztes Programmprotokoll:\n";
    const std::size_t tail_start = text.find(heading) + heading.size();
    // The log is read again after the call because it has gained the start line since the sandbox
    // wrote it.
    const std::string log_now = read_file(log_path());
    const std::string expected_tail = log_now.substr(log_now.size() - LOG_TAIL_BYTES);
    // The cut keeps the tail's leading bytes up to the limit, not its end.
    EXPECT_EQ(text.substr(tail_start), expected_tail.substr(0, MAX_BYTES - tail_start));
}

TEST(ErrorReport, CutMaySplitACharacterAtTheLimit) {
    // The byte limit wins over character boundaries, as the file is bytes.
    const std::string header_probe = format_error_report({}, stamp(2025, 1, 1, 0, 0, 0, 0, 0), "S", "");
    // The room is what is left after the header with an empty tail. A tail of room-1 't' plus a
    // three-byte character overflows by two bytes. The cut then keeps the last 't' and only the
    // character's first byte.
    const std::size_t room = MAX_BYTES - header_probe.size();
    const std::string tail = std::string(room - 1, 't') + "\xE2\x82\xAC";
    const std::string report = format_error_report({}, stamp(2025, 1, 1, 0, 0, 0, 0, 0), "S", tail);
    ASSERT_EQ(report.size(), MAX_BYTES);
    EXPECT_EQ(report.substr(report.size() - 2), "t\xE2");
}

TEST(ErrorReport, StoredPasswordsStayOutOfTheReport) {
    DataRootSandbox sandbox;
    const std::string password = "Kennwort-Wattenmeer-4711";
    // The password sits in the config file and in two environment variables. Its absence from the
    // report shows none of these sources is copied in.
    sandbox.folder().write("faehre_config.json",
                           "{\"accounts\": [{\"username\": \"jp\", \"password\": \"" + password + "\"}]}");
    ScopedEnv gateway_password("QUELLMAR_GATEWAY_PASSWORD", password);
    ScopedEnv mail("QUELLMAR_SUPPORT_MAIL", "support+" + password + "@example.org");
    sandbox.folder().write("logs/Quellmar.log", "2025-03-01 14:05:09+0100 | INFO    | Quellmar | Anmeldung\n");

    const fs::path report = create_error_report(
        {.last_error = "Anmeldung abgelehnt", .diagnostics = {{"Journalmodus", std::string("wal")}}});

    const std::string text = read_file(report);
    EXPECT_EQ(text.find(password), std::string::npos);
    EXPECT_NE(text.find("Anmeldung abgelehnt"), std::string::npos);  // the caller's own text is in
}

}  // namespace
}  // namespace quellmar::frame
