// The toast script's quoting: a notice text must never end PowerShell's
// single-quoted string early, whatever quote character it holds.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "platform/toast_script.hpp"

namespace quellmar::platform {
namespace {

using ::testing::HasSubstr;

TEST(PowershellLiteral, EveryKindOfSingleQuoteIsDoubled) {
    struct Case { std::string_view text; std::string_view literal; };
    const Case cases[] = {
        {"", "''"},
        {"Dagebüll → Wyk / Föhr", "'Dagebüll → Wyk / Föhr'"},
        {"O'Neill", "'O''Neill'"},
        {"\u2018a\u2019 \u201Ab\u201B", "'\u2018\u2018a\u2019\u2019 \u201A\u201Ab\u201B\u201B'"},
        {"\"$(Remove-Item x)\" `n", "'\"$(Remove-Item x)\" `n'"},  // no expansion inside single quotes
        {"'; Stop-Computer; '", "'''; Stop-Computer; '''"},
    };
    for (const Case& c : cases) EXPECT_EQ(powershell_literal(c.text), c.literal) << c.text;
}

TEST(ToastScript, TextsEnterOnlyAsEscapedLiterals) {
    const std::string script = toast_script({"Wieder frei: 8:15 Uhr", "Dagebüll → Wyk <O'Neill & Co>"});
    EXPECT_THAT(script, HasSubstr("$t=[Security.SecurityElement]::Escape('Wieder frei: 8:15 Uhr');"));
    EXPECT_THAT(script, HasSubstr("$b=[Security.SecurityElement]::Escape('Dagebüll → Wyk <O''Neill & Co>');"));
    EXPECT_THAT(script, HasSubstr("CreateToastNotifier('" + std::string(TOAST_APP_ID) + "')"));
    EXPECT_THAT(script, HasSubstr("ContentType=WindowsRuntime"));
}

}  // namespace
}  // namespace quellmar::platform
