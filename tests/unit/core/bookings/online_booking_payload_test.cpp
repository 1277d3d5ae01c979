// The booking-list walk over every shape the portal (and the simulator's
// demo account) serves: roots, trips arrays and objects, nested crossings,
// inherited booking numbers and duplicates.
#include "core/bookings/online_booking_payload.hpp"

#include <gtest/gtest.h>

namespace quellmar::core {
namespace {

using nlohmann::ordered_json;

// Parses the JSON text and walks it in one step, so each test states only the payload.
std::vector<ParsedJourney> parse(const char* json) { return parse_online_booking_payload(ordered_json::parse(json)); }

// Five bookings cover a trips array, a trips object, booking-level fields, a crossing nested under
// details.segments and a past crossing, each with different key names for the same fields.
TEST(OnlineBookingPayload, ReadsEveryShapeOfTheDemoList) {
    // As the simulator builds its "demo" list: trips array with codes and a
    // late minute, trips object with a nested return, German short date at
    // booking level, a crossing three levels down, a past crossing.
    const auto journeys = parse(R"json({"client_number":"4711023","booking_list":[
      {"bookingNumber":"WDR4711023-0001","created":"2026-07-02","trips":[
        {"date":"2026-07-17T08:15:00","departure_harbor":"DEDAG","arrival_harbor":"DEWYK","departure_time":"8:16",
         "tickets":[{"ticket_type":"ERW","quantity":2}]},
        {"date":"2026-07-21T17:30:00","departure_harbor":"DEWYK","arrival_harbor":"DEDAG","departure_time":"17:30",
         "tickets":[{"ticket_type":"ERW","quantity":2}]}]},
      {"booking_number":"WDR4711023-0002","trips":{
        "0":{"departureDate":"24.7.2026","departureHarborName":"Schlüttsiel","arrivalHarborName":"Hooge",
             "departureTime":"10:30","statusMessage":"Bestätigt"},
        "1":{"details":{"travel_date":"2026-07-24","from":"Hooge","to":"Schlüttsiel","time":"15:00"}}}},
      {"bookingNo":"WDR4711023-0003","date":"19.07.26","departure_harbor_name":"Wyk (Föhr)",
       "arrival_harbor_name":"Wittdün (Amrum)","departure_time":"09:45","state":"Bestätigt"},
      {"booking_no":"WDR4711023-0004","passengers":[{"name":"Erwachsener"}],
       "details":{"segments":[{"travelDate":"2026-07-28","departureHarbor":"DEDAG","arrivalHarbor":"DEIAM",
                               "start_time":"07:00"}]}},
      {"number":"WDR4711023-0005","travel_date":"2026-06-24","origin":"DE72C","destination":"DESLQ",
       "time":"06:40","status":"Abgefahren"}]})json");

    // Fields are number, date, time, origin, destination, status, is_return; the trip at index 1
    // of a booking is a return with the return default status; exact codes become names while
    // plain names stay as written, so "Wyk (Föhr)" is kept; 8:16 is lowered to 08:15; the past
    // crossing is still listed.
    const std::vector<ParsedJourney> expected{
        {"WDR4711023-0001", "2026-07-17", "08:15", "Dagebüll", "Wyk / Föhr", "Gebucht (online)", "0"},
        {"WDR4711023-0001", "2026-07-21", "17:30", "Wyk / Föhr", "Dagebüll", "Gebucht (online, Rückfahrt)", "1"},
        {"WDR4711023-0002", "2026-07-24", "10:30", "Schlüttsiel", "Hooge", "Bestätigt", "0"},
        {"WDR4711023-0002", "2026-07-24", "15:00", "Hooge", "Schlüttsiel", "Gebucht (online, Rückfahrt)", "1"},
        {"WDR4711023-0003", "2026-07-19", "09:45", "Wyk (Föhr)", "Wittdün (Amrum)", "Bestätigt", "0"},
        {"WDR4711023-0004", "2026-07-28", "07:00", "Dagebüll", "Wittdün / Amrum", "Gebucht (online)", "0"},
        {"WDR4711023-0005", "2026-06-24", "06:40", "Langeneß", "Schlüttsiel", "Abgefahren", "0"},
    };
    EXPECT_EQ(journeys, expected);
}

// Duplicates are found after normalising: 8:01 lowered to 08:00, a German and an ISO date of the
// same day, and 9:00 against 09:00 all match; a different booking number or time keeps both
// crossings.
TEST(OnlineBookingPayload, SameCrossingTwiceIsOneJourney) {
    struct Case {
        const char* name;
        const char* payload;
        std::size_t journeys;
    };
    const Case cases[] = {
        {"booking level and inside its trip",
         R"({"booking_list":[{"bookingNumber":"B1","date":"2025-07-14","origin":"DEDAG","destination":"DEWYK",
             "departure_time":"8:01","trips":[{"date":"2025-07-14T08:00:00","departure_harbor":"DEDAG",
             "arrival_harbor":"DEWYK","departure_time":"08:00"}]}]})",
         1},
        {"two roots list the same booking",
         R"({"booking_list":[{"number":"B1","date":"14.07.2025","from":"Hooge","to":"Langeneß","time":"9:00"}],
             "bookings":[{"number":"B1","date":"14.7.2025","from":"Hooge","to":"Langeneß","time":"09:00"}]})",
         1},
        {"twice in one trips array",
         R"({"booking_list":[{"number":"B1","trips":[
             {"date":"2025-07-14","from":"DEDAG","to":"DEWYK","time":"08:00"},
             {"date":"2025-07-14","from":"DEDAG","to":"DEWYK","time":"08:00"}]}]})",
         1},
        {"other booking number is another journey",
         R"({"booking_list":[{"number":"B1","date":"2025-07-14","from":"DEDAG","to":"DEWYK","time":"08:00"},
                             {"number":"B2","date":"2025-07-14","from":"DEDAG","to":"DEWYK","time":"08:00"}]})",
         2},
        {"other time is another journey",
         R"({"booking_list":[{"number":"B1","date":"2025-07-14","from":"DEDAG","to":"DEWYK","time":"08:00"},
                             {"number":"B1","date":"2025-07-14","from":"DEDAG","to":"DEWYK","time":"08:10"}]})",
         2},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.payload).size(), c.journeys) << c.name;
}

// The booking-level crossing is read first and kept, so the journey counts as outward with the
// default status although its trip copy sits at index 1 after an empty trip object.
TEST(OnlineBookingPayload, BookingLevelCrossingWinsOverItsTripCopy) {
    const auto journeys = parse(R"({"booking_list":[{"bookingNumber":"B1","date":"2025-07-14","origin":"DEDAG",
        "destination":"DEWYK","departure_time":"8:01","trips":[{},{"date":"2025-07-14T08:00:00",
        "departure_harbor":"DEDAG","arrival_harbor":"DEWYK","departure_time":"08:00"}]}]})");
    ASSERT_EQ(journeys.size(), 1u);
    EXPECT_EQ(journeys[0].is_return, "0");
    EXPECT_EQ(journeys[0].status, "Gebucht (online)");
}

// Roots are read as booking_list, userBookingData, reservations, whatever their order in the
// answer; an object root counts as one booking, and a key outside this set such as "ignored" is
// not read while any root is present.
TEST(OnlineBookingPayload, RootsInFixedOrderElseTheWholeAnswer) {
    const auto ordered = parse(R"({
        "reservations":[{"number":"R","date":"2025-07-14","from":"DEDAG","to":"DEWYK","time":"08:00"}],
        "booking_list":[{"number":"L","date":"2025-07-14","from":"DEDAG","to":"DEWYK","time":"08:00"}],
        "ignored":[{"number":"I","date":"2025-07-14","from":"DEDAG","to":"DEWYK","time":"08:00"}],
        "userBookingData":{"number":"U","date":"2025-07-14","from":"DEDAG","to":"DEWYK","time":"08:00"}})");
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0].booking_number, "L");
    EXPECT_EQ(ordered[1].booking_number, "U");
    EXPECT_EQ(ordered[2].booking_number, "R");

    // Without a known root the whole answer is walked: the nested object yields a second crossing,
    // the second result carries booking number W, and a crossing without a time key gets an empty
    // time.
    const auto whole = parse(R"({"bookingNumber":"W","date":"2025-07-14","from":"DEDAG","to":"DEWYK",
        "other":{"date":"2025-07-15","from":"DEWYK","to":"DEDAG"}})");
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[1].booking_number, "W");
    EXPECT_EQ(whole[1].departure_time, "");

    // An empty list, roots that are null or a string, and an empty top-level array all give no
    // journeys.
    EXPECT_TRUE(parse(R"({"booking_list":[]})").empty());
    EXPECT_TRUE(parse(R"({"booking_list":null,"bookings":"keine"})").empty());
    EXPECT_TRUE(parse(R"([])").empty());
}

// Booking numbers pass down from enclosing objects at any depth; inside a trips object the key
// position decides return: "a" at index 0 is outward, "b" at index 1 is a return although its
// crossing sits in legs, and "c" at index 2 is a return carrying its own numeric number as text;
// INNER's crossing lies outside any trips, so it is outward.
TEST(OnlineBookingPayload, BookingNumbersAndTripIndexesAreInherited) {
    const auto journeys = parse(R"({"booking_list":{"bookingNumber":"OUTER","items":[
        {"trips":{"a":{"date":"2025-07-14","from":"DEDAG","to":"DEWYK"},
                  "b":{"legs":[{"date":"2025-07-15","from":"DEWYK","to":"DEDAG"}]},
                  "c":{"bookingNo":4711,"date":"2025-07-16","from":"DEWYK","to":"DEIAM"}}},
        {"number":"INNER","deep":{"deeper":[{"date":"2025-07-17","from":"DEIAM","to":"DEDAG"}]}}]}})");
    ASSERT_EQ(journeys.size(), 4u);
    EXPECT_EQ(journeys[0].booking_number, "OUTER");
    EXPECT_EQ(journeys[0].is_return, "0");
    EXPECT_EQ(journeys[1].booking_number, "OUTER");
    EXPECT_EQ(journeys[1].is_return, "1");
    EXPECT_EQ(journeys[1].status, "Gebucht (online, Rückfahrt)");
    EXPECT_EQ(journeys[2].booking_number, "4711");
    EXPECT_EQ(journeys[2].is_return, "1");
    EXPECT_EQ(journeys[3].booking_number, "INNER");
    EXPECT_EQ(journeys[3].is_return, "0");
}

// Dates are read from their first ten characters: an ISO stamp and "14.07.2025 08:00" cut to valid
// dates, while "14.07.25 08:00" becomes "14.07.25 0" and is rejected; an object date, a missing
// destination or a blank origin drop the crossing, while a null origin falls through to the next
// key.
TEST(OnlineBookingPayload, SkipsCrossingsWithoutDateOrHarbor) {
    struct Case {
        const char* name;
        const char* crossing;
        bool kept;
    };
    const Case cases[] = {
        {"iso stamp", R"({"date":"2025-07-14T08:00:00","from":"DEDAG","to":"DEWYK"})", true},
        {"short German date", R"({"date":"14.07.25","from":"DEDAG","to":"DEWYK"})", true},
        {"German date with time cut at ten characters", R"({"date":"14.07.25 08:00","from":"DEDAG","to":"DEWYK"})",
         false},
        {"German long date with time", R"({"date":"14.07.2025 08:00","from":"DEDAG","to":"DEWYK"})", true},
        {"no date", R"({"from":"DEDAG","to":"DEWYK"})", false},
        {"date as object", R"({"date":{"d":"2025-07-14"},"from":"DEDAG","to":"DEWYK"})", false},
        {"no destination", R"({"date":"2025-07-14","from":"DEDAG"})", false},
        {"blank origin", R"({"date":"2025-07-14","from":"  ","to":"DEWYK"})", false},
        {"null origin falls to next key", R"({"date":"2025-07-14","origin":null,"from":"Hooge","to":"DEWYK"})", true},
        {"trips of another kind are ignored", R"({"date":"2025-07-14","from":"DEDAG","to":"DEWYK","trips":"x"})", true},
    };
    for (const Case& c : cases) {
        // Each crossing is wrapped as the only entry of booking_list.
        const std::string payload = std::string(R"({"booking_list":[)") + c.crossing + "]}";
        EXPECT_EQ(parse(payload.c_str()).size(), c.kept ? 1u : 0u) << c.name;
    }
}

// Only an exact code is turned into a name, so lowercase "dehge" stays as written; 9:06 becomes
// 09:05, and a crossing without any number key gets an empty booking number.
TEST(OnlineBookingPayload, CodesBecomeNamesOnlyWhenExact) {
    const auto journeys = parse(R"({"booking_list":[
        {"date":"2025-07-14","departure_harbor":"DE72C","arrival_harbor":"dehge","departure_time":"9:06",
         "status_message":"","status":"  "}]})");
    ASSERT_EQ(journeys.size(), 1u);
    EXPECT_EQ(journeys[0].origin_name, "Langeneß");
    EXPECT_EQ(journeys[0].destination_name, "dehge");
    EXPECT_EQ(journeys[0].departure_time, "09:05");
    EXPECT_EQ(journeys[0].booking_number, "");
    // A status of blanks only is taken and empty, so the default applies.
    EXPECT_EQ(journeys[0].status, "Gebucht (online)");
}

}  // namespace
}  // namespace quellmar::core
