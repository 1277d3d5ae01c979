// The action string must survive the C runtime's command-line parser on the
// Windows side: blanks, quotes and backslashes in executable paths.
#include "core/tasks/command_line_quoting.hpp"

#include <gtest/gtest.h>

namespace quellmar::core {
namespace {

TEST(TaskCommandLine, QuotesAsTheCRuntimeParserReadsBack) {
    struct Case {
        std::vector<std::string> parts;
        std::string expected;
    };
    const Case cases[] = {
        {{R"(C:\A B\x.exe)", "--client-check"}, R"("C:\A B\x.exe" --client-check)"},
        {{"plain", "x"}, "plain x"},
        {{""}, R"("")"},
        {{"a", "", "b"}, R"(a "" b)"},
        {{"a\tb"}, "\"a\tb\""},
        // Backslashes stay as they are unless a quote follows them.
        {{R"(a\b\c)"}, R"(a\b\c)"},
        {{R"(C:\Tools\\)"}, R"(C:\Tools\\)"},
        {{R"(a\\b c)"}, R"("a\\b c")"},
        // A quoted part ending in a backslash ends in two before the closing quote.
        {{R"(C:\My Tools\)"}, R"("C:\My Tools\\")"},
        // A quote is escaped and the backslashes before it doubled, quoted or not.
        {{R"(x"y)"}, R"(x\"y)"},
        {{R"(say "hi")"}, R"("say \"hi\"")"},
        {{R"(a\"b)"}, R"(a\\\"b)"},
        {{R"(\\")"}, R"(\\\\\")"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(join_command_line(c.parts), c.expected) << c.expected;
    }
}

}  // namespace
}  // namespace quellmar::core
