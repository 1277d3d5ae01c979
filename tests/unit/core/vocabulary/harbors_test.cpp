/*
 * Tests how harbor names are normalized and how names map to codes. normalize_port collapses white
 * space, including the no-break space, and writes a bracketed island as " / ". It also maps bare
 * island names and names whose umlaut became the replacement character to one display name.
 * harbor_code_from_name accepts short names, display names and these aliases, but rejects codes,
 * other letter case and other spellings. harbor_name only knows the service's codes.
 */
#include "core/vocabulary/harbors.hpp"

#include <gtest/gtest.h>

namespace quellmar::core {
namespace {

// The bytes of the replacement character, spliced into names in place of a lost umlaut.
#define FFFD "\xEF\xBF\xBD"

// Letter case is kept and blocks the alias lookup, so lower-case amrum stays as given. Text made
// only of white space becomes empty.
TEST(NormalizePort, CollapsesWhiteSpaceAndAppliesAliases) {
    struct Case { std::string_view input; std::string_view expected; };
    const Case cases[] = {
        {"   Wyk   (Föhr)  ", "Wyk / Föhr"},
        {"\tWyk\xC2\xA0(Föhr)\n", "Wyk / Föhr"},  // no-break space counts as white space
        {"Wyk(Föhr)", "Wyk / Föhr"},
        {"Föhr", "Wyk / Föhr"},
        {"Wyk / F" FFFD "hr", "Wyk / Föhr"},
        {"Wittd" FFFD "n", "Wittdün / Amrum"},
        {"Wittd" FFFD "n  /  Amrum", "Wittdün / Amrum"},
        {"Wittdün(Amrum)", "Wittdün / Amrum"},
        {"Amrum", "Wittdün / Amrum"},
        {"Dageb" FFFD "ll", "Dagebüll"},
        {"Dageb\xFCll", "Dagebüll"},  // a raw Latin-1 byte reads as U+FFFD
        {"Schl" FFFD "ttsiel", "Schlüttsiel"},
        {"Hooge", "Hooge"},
        {"  Hallig   Hooge ", "Hallig Hooge"},
        {"amrum", "amrum"},  // letter case counts
        {"WYK", "WYK"},
        {"", ""},
        {" \t ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_port(c.input), c.expected) << c.input;
}

TEST(HarborCodeFromName, KnowsShortNamesDisplayNamesAndAliasesOnly) {
    struct Case { std::string_view name; std::string_view code; };
    const Case cases[] = {
        {"Amrum", "DEIAM"},
        {"Wittdün", "DEIAM"},
        {"Wittd" FFFD "n / Amrum", "DEIAM"},
        {" Wittdün  /  Amrum ", "DEIAM"},
        {"Wyk", "DEWYK"},
        {"Wyk (Föhr)", "DEWYK"},
        {"Wyk / Föhr", "DEWYK"},
        {"Dagebüll", "DEDAG"},
        {"Dageb" FFFD "ll", "DEDAG"},
        {"Schl" FFFD "ttsiel", "DESLQ"},
        {"Hooge", "DEHGE"},
        {"Langeneß", "DE72C"},
        {"DEDAG", ""},
        {"wyk", ""},
        {"Langeness", ""},
        {"Pellworm", ""},
        {"", ""},
    };
    // A code such as DEDAG is not taken as a name, and an unknown name gives an empty code.
    for (const auto& c : cases) EXPECT_EQ(harbor_code_from_name(c.name), c.code) << c.name;
}

// Only exact codes resolve. A lower-case code or a harbor name gives nullopt.
TEST(HarborName, OnlyForCodesOfTheService) {
    EXPECT_EQ(harbor_name("DE72C"), "Langeneß");
    EXPECT_EQ(harbor_name("DEIAM"), "Wittdün / Amrum");
    EXPECT_FALSE(harbor_name("dedag").has_value());
    EXPECT_FALSE(harbor_name("Hooge").has_value());
}

}  // namespace
}  // namespace quellmar::core
