// The program log: flattening, line format, size and age resets, the cut of
// overlong lines, concurrent writers and the error descriptions.
#include "frame/log.hpp"

#include "frame/errors.hpp"
#include "support/sandbox.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

namespace quellmar::frame {
namespace {

using quellmar::testing::DataRootSandbox;
using quellmar::testing::read_file;
namespace fs = std::filesystem;

// A time stamp of the real length, for computing line lengths.
constexpr std::string_view SAMPLE_STAMP = "2025-03-01 14:05:09+0100";
// Matches the start of each line: the stamp with a four-digit offset, then the separator.
// SAMPLE_STAMP has the same length, so cutting SAMPLE_STAMP.size() bytes removes any real stamp.
const std::regex LINE_START(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d[+-]\d{4} \| )");

// Splits the text on newlines. getline yields no empty element after a final newline, so N logged
// lines give N entries.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Log, FlattenJoinsLinesWithSingleBlanksAndTrims) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Each line break becomes one blank, with CR LF counted as one break but LF CR as two. Tabs
    // stay and NUL bytes vanish. The result is trimmed, multi-byte blanks included, and an invalid
    // or cut UTF-8 sequence becomes a question mark.
    const Case cases[] = {
        {"a\n\nb", "a  b"},
        {"a\r\nb", "a b"},
        {"a\n\rb", "a  b"},
        {"a\rb\vc\fd\x1c" "e\x1d" "f\x1eg\xC2\x85h\xE2\x80\xA8i\xE2\x80\xA9j", "a b c d e f g h i j"},
        {"a\tb", "a\tb"},
        {std::string("a\0b\0", 4), "ab"},
        {std::string("\n\0\n", 3), ""},
        {" \r\n \t\n ", ""},
        {"\xC2\xA0 Wyk \xE2\x80\x83", "Wyk"},
        {"Dageb\xC3\xBCll\n", "Dageb\xC3\xBCll"},
        {"Dageb\xFCll", "Dageb?ll"},            // Latin-1 byte
        {"a\xED\xA0\x80" "b", "a?b"},           // encoded surrogate
        {"a\xE2\x82\nb", "a? b"},               // cut sequence before a break
        {"\xC0\xAF\x80", "??"},                 // overlong slash, then a stray continuation
    };
    for (const Case& c : cases) EXPECT_EQ(flatten_log_message(c.input), c.expected) << c.input;
}

TEST(Log, LevelIsUpperCasedAndPaddedToSeven) {
    struct Case {
        std::string level;
        std::string field;
    };
    // Levels are upper-cased and padded to seven characters. A longer level such as CRITICAL is
    // kept whole, and an empty level gives seven blanks.
    const Case cases[] = {
        {"info", "INFO   "}, {"INFO", "INFO   "}, {"warning", "WARNING"},
        {"Error", "ERROR  "}, {"critical", "CRITICAL"}, {"", "       "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_log_line(SAMPLE_STAMP, c.level, "Quellmar", "msg"),
                  std::string(SAMPLE_STAMP) + " | " + c.field + " | Quellmar | msg\n")
            << c.level;
    }
}

TEST(Log, WritesOneFormattedLinePerCall) {
    // The sandbox makes the data root a temporary folder, so the log lands in its logs folder.
    DataRootSandbox sandbox;
    EXPECT_EQ(log_dir(), sandbox.path() / "logs");
    EXPECT_EQ(log_path(), sandbox.path() / "logs" / "Quellmar.log");

    // The level defaults to info, and the source defaults to the program's own name. A message
    // that flattens to nothing still writes a line, and an invalid byte is written as ?.
    log("a\n\nb", "warning", "Quellmar-WebAPI");
    log(" \n\r\n ");
    log("Fa\xC3\xA4hre \xFF");
    const std::vector<std::string> lines = lines_of(read_file(log_path()));
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_search(line, LINE_START)) << line;
    EXPECT_EQ(lines[0].substr(SAMPLE_STAMP.size()), " | WARNING | Quellmar-WebAPI | a  b");
    EXPECT_EQ(lines[1].substr(SAMPLE_STAMP.size()), " | INFO    | Quellmar | ");
    EXPECT_EQ(lines[2].substr(SAMPLE_STAMP.size()), " | INFO    | Quellmar | Fa\xC3\xA4hre ?");
}

TEST(Log, FolderThatCannotBeUsedIsAnError) {
    {
        DataRootSandbox sandbox;
        // log throws std::system_error when the logs folder is a file, or when a folder stands
        // where the log file belongs, instead of dropping the line.
        sandbox.folder().write("logs", "a file where the folder belongs");
        EXPECT_THROW(log("x"), std::system_error);
    }
    {
        DataRootSandbox sandbox;
        fs::create_directories(sandbox.path() / "logs" / "Quellmar.log");
        EXPECT_THROW(log("x"), std::system_error);
    }
}

class LogFile : public ::testing::Test {
protected:
    // The length log() gives a line with this message.
    static std::uintmax_t line_length(const std::string& message) {
        // Passes the level INFO unpadded, since format_log_line pads it itself. With a stamp of
        // the real length, the result equals the length of a line that log writes.
        return format_log_line(SAMPLE_STAMP, "INFO", "Quellmar", message).size();
    }

    // Fills the log with size bytes and dates its last write age hours back; these are the two
    // inputs of the reset rules.
    void prepare(std::uintmax_t size, std::chrono::hours age = std::chrono::hours(0)) {
        fs::create_directories(log_dir());
        // write takes a path relative to the sandbox folder, hence lexically_relative.
        sandbox_.folder().write(log_path().lexically_relative(sandbox_.path()), std::string(size, 'x'));
        fs::last_write_time(log_path(), fs::file_time_type::clock::now() - age);
    }

    DataRootSandbox sandbox_;
};

TEST_F(LogFile, ResetWhenSizeWouldPassTheLimit) {
    const std::string message = "Grenzfall";
    const std::uintmax_t line = line_length(message);
    struct Case {
        std::uintmax_t existing;
        std::uintmax_t expected_size;
    };
    // A line is appended only while the old size plus the line stays within MAX_BYTES; otherwise
    // the file is emptied first. With a line of L bytes, MAX_BYTES - L existing bytes give exactly
    // MAX_BYTES, and one more byte resets the file to L.
    const Case cases[] = {
        {MAX_BYTES - line, MAX_BYTES},    // exactly full: appended
        {MAX_BYTES - line + 1, line},     // one byte over: reset
        {0, line},
        {MAX_BYTES, line},
    };
    for (const Case& c : cases) {
        prepare(c.existing);
        log(message);
        EXPECT_EQ(fs::file_size(log_path()), c.expected_size) << c.existing;
        // The file must end with the new message and its newline, whatever came before.
        EXPECT_EQ(read_file(log_path()).substr(c.expected_size - message.size() - 1), message + "\n");
    }
}

TEST_F(LogFile, ResetAfterADayWithoutWrites) {
    struct Case {
        std::chrono::hours age;
        bool reset;
    };
    // The file is emptied on the next call when its last write is 24 hours old or more. At 23
    // hours the 100 filler bytes stay.
    const Case cases[] = {{std::chrono::hours(25), true}, {std::chrono::hours(24), true},
                          {std::chrono::hours(23), false}, {std::chrono::hours(0), false}};
    for (const Case& c : cases) {
        prepare(100, c.age);
        log("alt");
        const std::string content = read_file(log_path());
        EXPECT_EQ(content.size(), (c.reset ? 0 : 100) + line_length("alt")) << c.age.count();
        EXPECT_EQ(content.starts_with("xxx"), !c.reset) << c.age.count();
    }
}

TEST_F(LogFile, MissingFileIsCreatedAndThenAppendedTo) {
    log("eins");
    log("zwei");
    // The first call creates the file and the second appends to it, so the size is the sum of both
    // line lengths.
    EXPECT_EQ(fs::file_size(log_path()), line_length("eins") + line_length("zwei"));
}

TEST_F(LogFile, OverlongLineIsCutToTheLimit) {
    // The check runs once with a one-byte unit and once with a two-byte unit. A 2,000,000-byte
    // message is cut so that the emptied file ends exactly MAX_BYTES long, with the stamp still at
    // its start and one closing newline.
    for (const std::string& unit : {std::string("x"), std::string("\xC3\xA4")}) {
        prepare(500);
        std::string message;
        while (message.size() < 2'000'000) message += unit;
        log(message);
        const std::string content = read_file(log_path());
        EXPECT_EQ(content.size(), MAX_BYTES);
        EXPECT_EQ(content.back(), '\n');
        EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 1);
        EXPECT_TRUE(std::regex_search(content.substr(0, 100), LINE_START));
    }
}

TEST_F(LogFile, ConcurrentWritersNeverInterleaveOrPassTheLimit) {
    // Long lines, so that the file is reset several times while the threads run.
    constexpr int THREADS = 6;
    constexpr int LINES = 40;
    // Writer t fills its line with 12000 + 997t copies of letter a + t, so the six writers differ
    // in both filler length and letter. A line mixed from two writers therefore fails either the
    // pattern or the filler comparison.
    const auto filler = [](int t) {
        return std::string(static_cast<std::size_t>(12'000 + 997 * t), static_cast<char>('a' + t));
    };
    std::vector<std::thread> writers;
    for (int t = 0; t < THREADS; ++t) {
        writers.emplace_back([t, &filler] {
            for (int i = 0; i < LINES; ++i) {
                log("Schreiber " + std::to_string(t) + " Zeile " + std::to_string(i) + " " + filler(t));
            }
        });
    }
    for (std::thread& writer : writers) writer.join();

    const std::string content = read_file(log_path());
    EXPECT_LE(content.size(), MAX_BYTES);
    const std::regex whole(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d[+-]\d{4} \| INFO    \| Quellmar \| )"
                           R"(Schreiber (\d) Zeile (\d+) ([a-f]+)$)");
    const std::vector<std::string> lines = lines_of(content);
    // More than ten whole lines must survive the last reset, and each writer and line number pair
    // may appear only once.
    EXPECT_GT(lines.size(), 10u);
    std::set<std::string> seen;
    for (const std::string& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, whole)) << line.substr(0, 120);
        EXPECT_EQ(match[3].str(), filler(std::stoi(match[1])));
        EXPECT_TRUE(seen.insert(match[1].str() + "/" + match[2].str()).second);
    }
}

TEST_F(LogFile, EnsureLogWritesStartLineAndGivesPath) {
    // ensure_log returns the log path and writes one start line into the new file.
    EXPECT_EQ(ensure_log(), sandbox_.path() / "logs" / "Quellmar.log");
    const std::vector<std::string> lines = lines_of(read_file(log_path()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(SAMPLE_STAMP.size()),
              " | INFO    | Quellmar | Programmprotokoll gestartet oder fortgesetzt.");
}

std::string last_line() {
    const std::vector<std::string> lines = lines_of(read_file(log_path()));
    // Gives an empty string when the log holds no lines.
    return lines.empty() ? std::string() : lines.back();
}

TEST_F(LogFile, ExceptionLineHoldsKindMessagePlaceAndCauses) {
    int thrown_at = 0;
    try {
        try {
            // The throw sits on the next line, and the expected cause names this file and that
            // line, so the two lines must stay together.
            thrown_at = __LINE__ + 1;
            throw ValidationError("Das Datum 2025-02-30 ist ung\xC3\xBCltig.");
        } catch (...) {
            // Wraps the first error as the cause of a second one, whose message holds a newline
            // that the log line must flatten to a blank.
            std::throw_with_nested(std::runtime_error("Import\nfehlgeschlagen."));
        }
    } catch (const std::exception& error) {
        log_exception(error, "Quellmar-WebAPI");
    }
    const std::string line = last_line();
    EXPECT_NE(line.find(" | ERROR   | Quellmar-WebAPI | std::runtime_error: Import fehlgeschlagen."),
              std::string::npos)
        << line;
    // The cause follows the outer error after "verursacht durch:", as type and message. The
    // program's own error types add a bracketed file:line place.
    const std::string cause = "verursacht durch: ValidationError: Das Datum 2025-02-30 ist ung\xC3\xBCltig. "
                              "[tests/unit/frame/log_test.cpp:" + std::to_string(thrown_at) + " ";
    EXPECT_NE(line.find(cause), std::string::npos) << line;
    EXPECT_LT(line.find("Import"), line.find("verursacht durch"));
}

TEST_F(LogFile, ExceptionPointerDescribesAnyThrownValue) {
    struct Case {
        std::exception_ptr error;
        std::string expected;
    };
    // Builds a system_error whose nested cause is a plain int, to check how a cause that is not an
    // exception is described.
    const auto nested_in_system_error = [] {
        try {
            try {
                throw 42;
            } catch (...) {
                std::throw_with_nested(std::system_error(std::make_error_code(std::errc::permission_denied),
                                                         "Sperrdatei"));
            }
        } catch (...) {
            return std::current_exception();
        }
        return std::exception_ptr();
    };
    // A value of any type is described by its type name and text. An int has no text, a
    // std::string shows its own contents, a system_error adds its category message, and an empty
    // pointer leaves the description empty.
    const Case cases[] = {
        {std::make_exception_ptr(NotFoundError("Die Buchung wurde nicht gefunden.")),
         "| ERROR   | Quellmar | NotFoundError: Die Buchung wurde nicht gefunden. ["},
        {std::make_exception_ptr(std::out_of_range("Index")), "| ERROR   | Quellmar | std::out_of_range: Index"},
        {std::make_exception_ptr(42), "| ERROR   | Quellmar | int: "},
        {std::make_exception_ptr(std::string("Text")), "| ERROR   | Quellmar | std::string: Text"},
        {nested_in_system_error(), "| ERROR   | Quellmar | std::system_error: Sperrdatei: Permission denied; "
                                   "verursacht durch: int: "},
        {std::exception_ptr(), "| ERROR   | Quellmar | "},
    };
    for (const Case& c : cases) {
        log_exception(c.error);
        EXPECT_NE(last_line().find(c.expected), std::string::npos) << last_line();
    }
}

}  // namespace
}  // namespace quellmar::frame
