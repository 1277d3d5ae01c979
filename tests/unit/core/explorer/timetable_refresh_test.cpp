// The explorer's refresh of one day-route: booked day-routes are refused
// before anything is read or sent, a covered day-route is served from the
// store unless forced, and the fetch signs in with the timetable account.
#include "core/explorer/timetable_refresh.hpp"

#include "core/bookings/booking_journey_store.hpp"
#include "core/bookings/bookings_test_support.hpp"
#include "core/explorer/explorer_test_support.hpp"
#include "core/gateway/coverage.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quellmar::core {
namespace {

using testing::day_text;
using testing::FakeGateway;
using ::testing::ElementsAre;

struct TimetableRefreshTest : ::testing::Test, testing::ExplorerDatabase {
    FakeGateway gateway;
    // The first name is the timetable account. The events below show it is the one used to sign
    // in.
    AccountConfig config{"Fahrplan", "Buchung"};
    // The day offset 3 gives the travel day used for bookings and refreshes alike.
    std::string day = day_text(3);

    // Bookings give station names, not codes, yet "Dagebüll" to "Wyk / Föhr" blocks DEDAG→DEWYK.
    // The ASSERT inside this void helper only returns from the helper.
    void book(const char* from, const char* to, bool active = true) {
        BookingJourneyInput input;
        input.booking_number = "B-1";
        input.departure_date = day;
        input.departure_time = "08:15";
        input.origin_name = from;
        input.destination_name = to;
        input.active = active;
        input.source_type = "online-readonly";
        ASSERT_TRUE(save_booking_journey(input, db));
    }
    TimetableRefresh refresh(bool force = false) {
        return refresh_timetable(day, "DEDAG", "DEWYK", force, config, db, gateway.services());
    }
};

TEST_F(TimetableRefreshTest, ABookedDayRouteIsRefusedBeforeAnythingIsSent) {
    book("Dagebüll", "Wyk / Föhr");
    // Forcing does not get past the refusal.
    for (bool force : {false, true}) {
        try {
            refresh(force);
            FAIL() << "no refusal";
        } catch (const RoleViolation& error) {
            EXPECT_STREQ(error.what(), BOOKED_DAY_ROUTE_REFUSAL.data());
        }
    }
    // No gateway event and no coverage: the booking check comes before any fetch or write.
    EXPECT_TRUE(gateway.events.empty());
    EXPECT_FALSE(has_coverage(day, "DEDAG", "DEWYK", db));
}

TEST_F(TimetableRefreshTest, OtherDirectionsAndInactiveJourneysAreNotBooked) {
    // A booking in the opposite direction does not block this direction.
    book("Wyk / Föhr", "Dagebüll");
    EXPECT_TRUE(refresh().fetched_online);

    // A second ExplorerDatabase gives a separate database, holding only an inactive journey in the
    // booked direction, and that does not block either.
    testing::ExplorerDatabase other;
    BookingJourneyInput input;
    input.booking_number = "B-2";
    input.departure_date = day;
    input.origin_name = "Dagebüll";
    input.destination_name = "Wyk / Föhr";
    input.active = false;
    input.source_type = "online-readonly";
    ASSERT_TRUE(save_booking_journey(input, other.db));
    EXPECT_TRUE(refresh_timetable(day, "DEDAG", "DEWYK", false, config, other.db, gateway.services()).fetched_online);
}

TEST_F(TimetableRefreshTest, AnUncoveredDayRouteIsFetchedWithTheTimetableAccount) {
    const TimetableRefresh result = refresh();
    EXPECT_TRUE(result.fetched_online);
    // The sign-in steps come in this order, and only the timetable account's credential is
    // requested.
    EXPECT_THAT(gateway.events, ElementsAre("credential Fahrplan", "post /enter/enter", "post /client/login",
                                            "post /timetable/bookingTimetable"));
    ASSERT_EQ(result.sailings.size(), 1u);
    EXPECT_EQ(result.sailings[0].travel_date, day);
    EXPECT_EQ(result.sailings[0].fields.voyage_number, "F3001");
    EXPECT_EQ(result.sailings[0].source, source_url());
    // Both the sailing and its coverage carry source_url() as their source.
    EXPECT_EQ(coverage_info(day, "DEDAG", "DEWYK", db)->source, source_url());
}

TEST_F(TimetableRefreshTest, ACoveredDayRouteComesFromTheStoreUnlessForced) {
    refresh();
    // Clearing the events leaves only what later calls send.
    gateway.events.clear();

    const TimetableRefresh stored = refresh();
    EXPECT_FALSE(stored.fetched_online);
    EXPECT_TRUE(gateway.events.empty());
    ASSERT_EQ(stored.sailings.size(), 1u);

    const TimetableRefresh forced = refresh(true);
    EXPECT_TRUE(forced.fetched_online);
    // Since the clear, only the forced refresh has fetched, so exactly one timetable request was
    // sent.
    EXPECT_EQ(gateway.count("post /timetable/bookingTimetable"), 1);

    const nlohmann::ordered_json json = to_json(forced);
    EXPECT_EQ(json["fetched_online"], true);
    EXPECT_EQ(json["sailings"].size(), 1u);
    // "sailings" is the first key of the refresh JSON.
    EXPECT_EQ(json.begin().key(), "sailings");
}

TEST_F(TimetableRefreshTest, GatewayFailuresReachTheCallerAndStoreNothing) {
    // The gateway answers 200, but the body reports an error, and that still reaches the caller as
    // Error.
    gateway.timetable_replies.push_back({GatewayResponse{200, "OK", R"({"fehler":true})", ""}, std::nullopt});
    EXPECT_THROW(refresh(), Error);
    // The failed fetch leaves no coverage behind.
    EXPECT_FALSE(has_coverage(day, "DEDAG", "DEWYK", db));
}

}  // namespace
}  // namespace quellmar::core
