/*
 * Tests the German status texts. display_status trims and upper-cases a code only to look it up,
 * and returns the original input when the code is unknown. compact_booking_status needs an exact
 * code and otherwise returns the status text it was given. display_change_summary spells out one
 * exact stored summary and passes any other text through.
 */
#include "core/vocabulary/status_labels.hpp"

#include <gtest/gtest.h>

namespace quellmar::core {
namespace {

// A known code is found whatever its case or surrounding white space. An unknown one, such as "
// xyz ", keeps its original spaces and case.
TEST(DisplayStatus, TrimsAndUpperCasesForTheLookupOnly) {
    struct Case { std::string_view value; std::string_view expected; };
    const Case cases[] = {
        {"OK", "frei"},        {" ok ", "frei"},          {"dep", "Abgefahren"},
        {"Dep30", "ausgebucht"}, {"\tovb\n", "ausgebucht"}, {"XYZ", "XYZ"},
        {" xyz ", " xyz "},    {"", ""},                  {"Föhr", "Föhr"},
    };
    for (const auto& c : cases) EXPECT_EQ(display_status(c.value), c.expected) << c.value;
}

// The compact form gives lower-case abgefahren for DEP where display_status gives Abgefahren. A
// lower-case or space-led code falls back to the status text.
TEST(CompactBookingStatus, MatchesCodesExactlyElseShowsTheStatusText) {
    struct Case { std::string_view code; std::string_view status; std::string_view expected; };
    const Case cases[] = {
        {"OK", "", "frei"},
        {"DEP", "Abgefahren", "abgefahren"},
        {"DEP30", "", "ausgebucht"},
        {"OVB", "x", "ausgebucht"},
        {"ok", "Platz frei", "Platz frei"},
        {" OK", "Platz frei", "Platz frei"},
        {"XYZ", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compact_booking_status(c.code, c.status), c.expected) << c.code;
    }
    // Called with only the code, so an unknown code yields an empty string.
    EXPECT_EQ(compact_booking_status("nope"), "");
}

// Only the exact stored text is expanded. A shorter summary or a leading space leaves the text as
// it is.
TEST(DisplayChangeSummary, SpellsOutTheStoredSummaryOnly) {
    EXPECT_EQ(display_change_summary("Geändert: Buchbarkeit, Meldung"),
              "Kfz-Buchbarkeit und zugehörige Anbieter-Meldung haben sich seit dem vorherigen "
              "Abruf geändert.");
    EXPECT_EQ(display_change_summary("Geändert: Buchbarkeit"), "Geändert: Buchbarkeit");
    EXPECT_EQ(display_change_summary(" Geändert: Buchbarkeit, Meldung"),
              " Geändert: Buchbarkeit, Meldung");
    EXPECT_EQ(display_change_summary(""), "");
}

}  // namespace
}  // namespace quellmar::core
