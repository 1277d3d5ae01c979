// Which stored journeys make a day-route or a departure count as booked.
#include "core/bookings/booked_departures.hpp"

#include "../watches/watch_test_support.hpp"
#include "../../support/sandbox.hpp"

#include <gtest/gtest.h>

namespace quellmar::core {
namespace {

using core::testing::insert_journey;
using core::testing::JourneySpec;

// Tests is_booked_route_day and is_booked_departure against journeys that insert_journey writes
// into db_, a database path inside a temporary folder that each test gets anew. The day-route test
// shows that harbor names map to codes, so "Wyk (Föhr)" and "Wyk / Föhr" both answer DEWYK.
// Direction, the active flag and the date form all decide the answer. Departures match by clock
// minute, and a connection overload reads rows that its own open transaction has not yet
// committed.
class BookedDepartures : public ::testing::Test {
protected:
    quellmar::testing::TempFolder folder_;
    std::filesystem::path db_ = folder_.path() / "reservierer.sqlite3";
};

TEST_F(BookedDepartures, DayRouteFollowsHarborNamesDayAndActiveFlag) {
    insert_journey(db_, {"2030-06-01", "9:05", "Dagebüll", "Wyk (Föhr)"});
    // The fifth field 0 stores the journey as inactive, so its day counts as unbooked.
    insert_journey(db_, {"2030-06-02", "10:00", "Dagebüll", "Wyk / Föhr", 0});
    // "Atlantis" names no known harbor, so no origin code, not even the empty one, can match this
    // journey.
    insert_journey(db_, {"2030-06-03", "10:00", "Atlantis", "Wyk / Föhr"});

    struct Case {
        std::string_view day, origin, destination;
        bool booked;
    } const cases[] = {
        {"2030-06-01", "DEDAG", "DEWYK", true},
        {"20300601", "DEDAG", "DEWYK", true},  // any form of the ISO reader names the same day
        {"2030-06-01", "DEWYK", "DEDAG", false},
        {"2030-06-01", "DEDAG", "DEIAM", false},
        {"2030-06-02", "DEDAG", "DEWYK", false},  // inactive journey
        {"2030-06-03", "", "DEWYK", false},       // unknown harbor name gives no code
        {"2030-06-04", "DEDAG", "DEWYK", false},
        {"01.06.2030", "DEDAG", "DEWYK", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_booked_route_day(c.day, c.origin, c.destination, db_), c.booked)
            << c.day << " " << c.origin << "-" << c.destination;
    }
}

TEST_F(BookedDepartures, RouteOutsideTheListedDirectionsStillCountsAsBooked) {
    // Dagebüll to Hooge is booked without being one of the listed directions, and the day still
    // counts.
    insert_journey(db_, {"2030-06-01", "9:05", "Dagebüll", "Hooge"});
    EXPECT_TRUE(is_booked_route_day("2030-06-01", "DEDAG", "DEHGE", db_));
}

TEST_F(BookedDepartures, DepartureMatchesByClockMinute) {
    insert_journey(db_, {"2030-06-01", "9:05", "Dagebüll", "Wyk / Föhr"});
    // A stored time that is not a clock time never matches, not even the identical text "kaputt".
    insert_journey(db_, {"2030-06-01", "kaputt", "Dagebüll", "Wyk / Föhr"});

    struct Case {
        std::string_view clock;
        bool booked;
    } const cases[] = {
        {"9:05", true}, {"09:05", true}, {" 09:05 ", true}, {"9:06", false}, {"21:05", false}, {"kaputt", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_booked_departure("2030-06-01", "DEDAG", "DEWYK", c.clock, db_), c.booked) << c.clock;
    }
}

TEST_F(BookedDepartures, ConnectionOverloadReadsInsideAnOpenWriteTransaction) {
    insert_journey(db_, {"2030-06-01", "9:05", "Dagebüll", "Wyk / Föhr"});
    ClosingConnection connection = connect_db(db_);
    // The update below stays uncommitted, so only a read on this same connection can see 10:15 in
    // place of 9:05.
    connection.begin_immediate();
    connection.execute("UPDATE booking_journeys SET departure_time = '10:15'");
    EXPECT_TRUE(is_booked_departure(connection, "2030-06-01", "DEDAG", "DEWYK", "10:15"));
    EXPECT_TRUE(is_booked_route_day(connection, "2030-06-01", "DEDAG", "DEWYK"));
}

}  // namespace
}  // namespace quellmar::core
