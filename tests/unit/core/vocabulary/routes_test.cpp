/*
 * Tests the fixed route vocabulary. There are twelve directions, made of six harbor pairs each
 * listed forward then backward. route_label joins the two harbor names with an arrow and keeps any
 * unknown code literally. parse_route normalizes case, white space and separators, and refuses
 * everything else with one message that lists every allowed direction.
 */
#include "core/vocabulary/routes.hpp"

#include <gtest/gtest.h>

#include "frame/errors.hpp"

namespace quellmar::core {
namespace {

// The message parse_route throws for every refused text. It lists all_directions in the same
// order, so a change to the route table changes this text as well.
constexpr std::string_view UNKNOWN_ROUTE =
    "Unbekannte Verbindung. Erlaubt: DEDAG-DEWYK, DEWYK-DEDAG, DEDAG-DEIAM, DEIAM-DEDAG, "
    "DEWYK-DEIAM, DEIAM-DEWYK, DESLQ-DEHGE, DEHGE-DESLQ, DESLQ-DE72C, DE72C-DESLQ, "
    "DEHGE-DE72C, DE72C-DEHGE";

// The order is significant: each pair is followed by its reverse, and the Dagebüll routes come
// before the Schlüttsiel ones.
TEST(AllDirections, EachRouteForwardThenBackward) {
    const std::vector<Direction> expected = {
        {"DEDAG", "DEWYK"}, {"DEWYK", "DEDAG"}, {"DEDAG", "DEIAM"}, {"DEIAM", "DEDAG"},
        {"DEWYK", "DEIAM"}, {"DEIAM", "DEWYK"}, {"DESLQ", "DEHGE"}, {"DEHGE", "DESLQ"},
        {"DESLQ", "DE72C"}, {"DE72C", "DESLQ"}, {"DEHGE", "DE72C"}, {"DE72C", "DEHGE"},
    };
    EXPECT_EQ(all_directions(), expected);
}

// Unknown codes, including a lower-case one and an empty one, appear unchanged on their side of
// the arrow.
TEST(RouteLabel, NamesBothEndsAndKeepsUnknownCodes) {
    EXPECT_EQ(route_label("DEDAG", "DEWYK"), "Dagebüll → Wyk / Föhr");
    EXPECT_EQ(route_label("DE72C", "DESLQ"), "Langeneß → Schlüttsiel");
    EXPECT_EQ(route_label("DEIAM", "XXXXX"), "Wittdün / Amrum → XXXXX");
    EXPECT_EQ(route_label("", "dedag"), " → dedag");
}

// Codes are upper-cased, and white space, including the no-break space, is trimmed. Dash, arrow
// and colon all work as separators, and repeated, leading or trailing dashes are skipped.
TEST(ParseRoute, ReadsTheUsualWaysOfWritingADirection) {
    struct Case { std::string_view text; Direction expected; };
    const Case cases[] = {
        {"DEDAG-DEWYK", {"DEDAG", "DEWYK"}},
        {"dedag->dewyk", {"DEDAG", "DEWYK"}},
        {"DEDAG:DEWYK", {"DEDAG", "DEWYK"}},
        {"DEDAG - DEWYK", {"DEDAG", "DEWYK"}},
        {"DEDAG--DEWYK", {"DEDAG", "DEWYK"}},
        {"-DEDAG-DEWYK-", {"DEDAG", "DEWYK"}},
        {"\xC2\xA0 de72c : dehge\t", {"DE72C", "DEHGE"}},
        {"DEWYK->DEIAM", {"DEWYK", "DEIAM"}},
        {"de\xC4\xB1" "am-dedag", {"DEIAM", "DEDAG"}},  // dotless i upper-cases to I
    };
    for (const auto& c : cases) EXPECT_EQ(parse_route(c.text), c.expected) << c.text;
}

// A pair outside the table, a third code, a single code, a space or a lone '>' as separator, the
// same harbor twice, harbor names and an en dash are all refused.
TEST(ParseRoute, RefusesOtherTextsListingTheAllowedDirections) {
    const std::string_view refused[] = {
        "DEDAG-DESLQ", "DEDAG-DEWYK-DEIAM", "DEDAG", "", "DEDAG DEWYK", "DEDAG>DEWYK",
        "DEDAG-DEDAG", "Dagebüll-Wyk", "DEDAG\xE2\x80\x93" "DEWYK",  // en dash
    };
    for (const auto text : refused) {
        try {
            parse_route(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const ValidationError& error) {
            EXPECT_EQ(error.what(), UNKNOWN_ROUTE) << text;
        }
    }
}

}  // namespace
}  // namespace quellmar::core
