/*
 * Checks journey_key against fixed SHA-256 digests and checks that letter case alone never yields
 * a different key, while time or port order do. It also pins case_fold to full Unicode case
 * folding without normalisation, including its output for invalid UTF-8 and empty input.
 */
#include "core/database/journey_key.hpp"

#include <gtest/gtest.h>

namespace quellmar::core {
namespace {

TEST(JourneyKey, IsTheSha256OfTheFoldedJoinedParts) {
    // Expected digests computed with Python: sha256("|".join(parts).casefold().encode()).
    struct Case {
        const char* parts[5];
        const char* digest;
    };
    const Case cases[] = {
        {{"AB12", "2025-06-01", "09:30", "Dagebüll", "Wyk / Föhr"},
         "a30ba25cf771fd0e798a8b200b96c0ff67119423d911dc2795f1d2a5185387cc"},
        {{"Q-7", "2025-07-14", "17:05", "Langeneß", "Schlüttsiel"},
         "6e2d2d9b4620219f35d9b5afcfa05aba770f1002e9c8f72b97e5bf9bde0e3408"},
        {{"", "", "", "", ""}, "45ca31c3315a5978f40438aab46040d75e99c9b125c2fd01db6e10ac80bef906"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(journey_key(c.parts[0], c.parts[1], c.parts[2], c.parts[3], c.parts[4]), c.digest) << c.parts[0];
    }
}

TEST(JourneyKey, LetterCaseVariantsAreOneJourney) {
    const std::string key = journey_key("AB12", "2025-06-01", "09:30", "Dagebüll", "Wyk / Föhr");
    EXPECT_EQ(journey_key("ab12", "2025-06-01", "09:30", "DAGEBÜLL", "wyk / föhr"), key);
    // ß folds to "ss", so "Langeneß" and "LANGENESS" give one key.
    EXPECT_EQ(journey_key("Q-7", "2025-07-14", "17:05", "Langeneß", "Hooge"),
              journey_key("q-7", "2025-07-14", "17:05", "LANGENESS", "HOOGE"));
    EXPECT_NE(journey_key("AB12", "2025-06-01", "09:31", "Dagebüll", "Wyk / Föhr"), key);
    // Swapping origin and destination changes the key, so the order of parts matters.
    EXPECT_NE(journey_key("AB12", "2025-06-01", "09:30", "Wyk / Föhr", "Dagebüll"), key);
}

TEST(CaseFold, IsFullFoldingWithoutNormalisation) {
    struct Case {
        const char* text;
        const char* folded;
    };
    const Case cases[] = {
        {"Straße", "strasse"},
        {"STRASSE", "strasse"},
        {"ẞ", "ss"},
        // Σ, İ, ǅ, ﬁ, ẞ, Å (Angstrom sign): values from Python's str.casefold().
        {"\u03a3\u0130\u01c5\ufb01\u1e9e\u212b", "\xcf\x83" "i\xcc\x87" "\xc7\x86" "fiss" "\xc3\xa5"},
        // A decomposed ü stays decomposed: no normalisation.
        {"U\xcc\x88", "u\xcc\x88"},
        {"\xFF", "\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(case_fold(c.text), c.folded) << c.text;
}

}  // namespace
}  // namespace quellmar::core
