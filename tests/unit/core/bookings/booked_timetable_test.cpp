// Booked timetables with the personal account: the refusal of unbooked
// day-routes before anything is sent, the stored rows and their source, and
// the batch check with its progress reports, cache limit and error texts.
#include "core/bookings/booked_timetable_check.hpp"
#include "core/bookings/booked_timetable_refresh.hpp"

#include "core/bookings/booking_journey_store.hpp"
#include "core/bookings/bookings_test_support.hpp"
#include "core/gateway/coverage.hpp"
#include "support/sandbox.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quellmar::core {
namespace {

using namespace std::chrono_literals;
using testing::day_text;
using testing::FakeGateway;
using testing::ScriptedReply;
using ::testing::ElementsAre;

// Tests booked timetables fetched through the personal account against a FakeGateway that records
// every request in events. book stores journeys first, then refresh fetches one day-route, or
// check runs check_booked_timetables over all booked day-routes. The results are shown through the
// stored sailings, the gateway's events, the progress reports and the result lists. REFUSAL is the
// exact text that a RoleViolation carries when a day-route has no active booked journey.
constexpr const char* REFUSAL = "Diese Verbindung und dieser Tag gehören zu keiner gespeicherten gebuchten Fahrt.";

struct BookedTimetableTest : ::testing::Test {
    quellmar::testing::DataRootSandbox sandbox;
    std::filesystem::path db = sandbox.path() / "data" / "reservierer.sqlite3";
    FakeGateway gateway;
    // The second value is the account whose credential is asked for; the events show it as
    // "credential Buchung".
    AccountConfig config{"Fahrplan", "Buchung"};

    void book(const std::string& date, const char* from, const char* to, bool active = true) {
        BookingJourneyInput input;
        // The booking number joins the date and the origin, so two journeys on one day in opposite
        // directions stay distinct.
        input.booking_number = "B-" + date + from;
        input.departure_date = date;
        input.departure_time = "08:15";
        input.origin_name = from;
        input.destination_name = to;
        input.active = active;
        // ASSERT_TRUE inside a void helper ends only this call, so a test keeps running after a
        // failed save unless it checks for that itself.
        input.source_type = "online-readonly";
        ASSERT_TRUE(save_booking_journey(input, db));
    }
    std::vector<StoredSailing> refresh(const std::string& date, const char* origin, const char* destination) {
        return refresh_booked_timetable(date, origin, destination, config, db, gateway.services());
    }
    // With refresh_online false, no booking list is read. force_refresh defaults to true here, so
    // stored timetables are fetched again unless a test passes false.
    static BookedCheckOptions offline(bool force_refresh = true, double max_age_hours = 24.0) {
        BookedCheckOptions options;
        options.refresh_online = false;
        options.force_refresh = force_refresh;
        options.max_age_hours = max_age_hours;
        return options;
    }
    BookedCheckResult check(BookedCheckOptions options, std::vector<BookedCheckProgress>* reports = nullptr) {
        options.config = config;
        options.services.gateway = gateway.services();
        // Each report is copied into the caller's vector so that order and contents can be
        // compared afterwards.
        if (reports) options.progress = [reports](const BookedCheckProgress& p) { reports->push_back(p); };
        return check_booked_timetables(options, db);
    }
};

TEST_F(BookedTimetableTest, RefusesUnbookedDayRoutesBeforeAnyTraffic) {
    book(day_text(3), "Dagebüll", "Wyk / Föhr");
    book(day_text(4), "Dagebüll", "Wyk / Föhr", false);
    struct Case {
        const char* name;
        std::string date;
        const char* origin;
        const char* destination;
    };
    const Case cases[] = {
        {"other day", day_text(5), "DEDAG", "DEWYK"},
        {"opposite direction", day_text(3), "DEWYK", "DEDAG"},
        {"only journey inactive", day_text(4), "DEDAG", "DEWYK"},
        {"not a date", "morgen", "DEDAG", "DEWYK"},
    };
    for (const Case& c : cases) {
        try {
            refresh(c.date, c.origin, c.destination);
            ADD_FAILURE() << c.name << ": no refusal";
        } catch (const RoleViolation& refusal) {
            EXPECT_STREQ(refusal.what(), REFUSAL) << c.name;
        }
    }
    // Every case is refused before the gateway is used, and no coverage is written for the refused
    // day.
    EXPECT_TRUE(gateway.events.empty());
    EXPECT_FALSE(has_coverage(day_text(5), "DEDAG", "DEWYK", db));
}

TEST_F(BookedTimetableTest, StoresTheFetchedRowsAsBookedTimetable) {
    book(day_text(3), "Dagebüll", "Wyk (Föhr)");
    const std::vector<StoredSailing> sailings = refresh(day_text(3), "DEDAG", "DEWYK");
    ASSERT_EQ(sailings.size(), 1u);
    EXPECT_EQ(sailings[0].fields.departure_time, "08:15");
    EXPECT_EQ(sailings[0].source, source_url() + " (persönliches Konto, gebuchte Fahrt)");
    EXPECT_EQ(sailings[0].travel_date, day_text(3));
    // The order is fixed: the credential, the entry page, the login and only then the timetable
    // request.
    EXPECT_THAT(gateway.events, ElementsAre("credential Buchung", "post /enter/enter", "post /client/login",
                                            "post /timetable/bookingTimetable"));
    // Each refresh signs in anew.
    refresh(day_text(3), "DEDAG", "DEWYK");
    EXPECT_EQ(gateway.count("post /client/login"), 2);
}

TEST_F(BookedTimetableTest, BookedButUnlistedDirectionFailsAtTheRouteCheck) {
    book(day_text(3), "Dagebüll", "Hooge");
    // The booked check passes for Hooge, but the later route check refuses it with a
    // ValidationError before any timetable request.
    try {
        refresh(day_text(3), "DEDAG", "DEHGE");
        ADD_FAILURE() << "no refusal";
    } catch (const ValidationError& refusal) {
        EXPECT_STREQ(refusal.what(), "Die Verbindung ist nicht freigegeben.");
    }
    EXPECT_EQ(gateway.count("post /timetable/bookingTimetable"), 0);
}

TEST_F(BookedTimetableTest, RefreshMinutesFollowForMeMode) {
    EXPECT_EQ(booked_refresh_minutes(false), 10);
    EXPECT_EQ(booked_refresh_minutes(true), 0);
}

TEST_F(BookedTimetableTest, NothingBookedReportsOnceAndReturnsEmptyLists) {
    // Yesterday's journey is not a day-route of the check, so the totals stay zero and only the
    // starting report is sent.
    book(day_text(-1), "Dagebüll", "Wyk / Föhr");  // history, not a day-route of the check
    std::vector<BookedCheckProgress> reports;
    const BookedCheckResult result = check(offline(), &reports);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(to_json(reports[0]), (nlohmann::ordered_json{
                                       {"processed", 0}, {"total", 0}, {"started_monotonic", reports[0].started_monotonic}}));
    EXPECT_EQ(to_json(result), nlohmann::ordered_json::parse(
                                   R"({"online":{"online_journeys":0,"journeys_saved":0},"booked_route_days":0,)"
                                   R"("checked":[],"cached":[],"errors":[]})"));
    EXPECT_TRUE(gateway.events.empty());
}

TEST_F(BookedTimetableTest, FailedDayRouteIsReportedAndTheNextStillRuns) {
    book(day_text(2), "Dagebüll", "Wyk / Föhr");
    book(day_text(2), "Wyk / Föhr", "Dagebüll");
    book(day_text(5), "Schlüttsiel", "Hooge");
    // Only the first timetable reply is scripted to fail, which hits the day-route DEDAG-DEWYK of
    // day 2. The other two day-routes still run and land in checked.
    gateway.timetable_replies.push_back(ScriptedReply{.response = {}, .failure = "Der Fahrplan kam nicht an."});

    std::vector<BookedCheckProgress> reports;
    const BookedCheckResult result = check(offline(), &reports);

    EXPECT_EQ(result.booked_route_days, 3);
    EXPECT_THAT(result.errors, ElementsAre(day_text(2) + " DEDAG-DEWYK: Der Fahrplan kam nicht an."));
    EXPECT_THAT(result.checked, ElementsAre(BookedCheckEntry{day_text(2), "DEWYK", "DEDAG", 1},
                                            BookedCheckEntry{day_text(5), "DESLQ", "DEHGE", 1}));
    EXPECT_TRUE(result.cached.empty());

    // There is one report before the work starts and one before each of the three day-routes.
    // Report i therefore shows processed i, and only reports 1 to 3 carry the route that is about
    // to run.
    ASSERT_EQ(reports.size(), 4u);
    const char* const origins[] = {"DEDAG", "DEWYK", "DESLQ"};
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].processed, static_cast<std::int64_t>(i));
        EXPECT_EQ(reports[i].total, 3);
        EXPECT_EQ(reports[i].started_monotonic, reports[0].started_monotonic);
        EXPECT_EQ(reports[i].origin.has_value(), i > 0);
        if (i > 0) {
            EXPECT_EQ(*reports[i].origin, origins[i - 1]);
        }
    }
    EXPECT_EQ(reports[1].date, day_text(2));
    EXPECT_EQ(reports[1].destination, "DEWYK");
    // A report with a route adds date, origin and destination to the three starting keys, which
    // makes six.
    EXPECT_EQ(to_json(reports[3]).size(), 6u);
}

TEST_F(BookedTimetableTest, FreshStoredTimetableIsServedUnlessForced) {
    book(day_text(2), "Dagebüll", "Wyk / Föhr");
    SaveTimetableHooks five_minutes_ago;
    five_minutes_ago.now = [] { return frame::iso_timestamp(frame::Clock::now() - 5min); };
    std::vector<SailingRow> stored(2);
    stored[0].departure_time = "08:15";
    stored[1].departure_time = "10:15";
    save_timetable(day_text(2), "DEDAG", "DEWYK", stored, "vorher", db, five_minutes_ago);
    // booked_refresh_minutes(false) is 10, so the limit is 10/60 ≈ 0.167 hours. The rows stored
    // five minutes ago are still fresh and are served from the cache with their 2 rows.
    const double limit_hours = booked_refresh_minutes(false) / 60.0;

    const BookedCheckResult served =
        check(offline(false, limit_hours));
    EXPECT_THAT(served.cached, ElementsAre(BookedCheckEntry{day_text(2), "DEDAG", "DEWYK", 2}));
    EXPECT_TRUE(served.checked.empty());
    EXPECT_TRUE(gateway.events.empty());

    // A limit of 4 minutes makes the same five-minute-old rows stale, so they are fetched again,
    // and the fresh reply has 1 row.
    const BookedCheckResult too_old = check(offline(false, 4 / 60.0));
    EXPECT_THAT(too_old.checked, ElementsAre(BookedCheckEntry{day_text(2), "DEDAG", "DEWYK", 1}));

    const BookedCheckResult forced = check(offline(true, 24.0));
    EXPECT_THAT(forced.checked, ElementsAre(BookedCheckEntry{day_text(2), "DEDAG", "DEWYK", 1}));
    // Only the stale run and the forced run sent timetable requests; the cached run sent none.
    EXPECT_EQ(gateway.count("post /timetable/bookingTimetable"), 2);
}

TEST_F(BookedTimetableTest, OnlineReadComesFirstAndItsFailureEndsTheCheck) {
    gateway.bookings_body = fmt::format(
        R"({{"booking_list":[{{"bookingNumber":"B1","date":"{}","departure_harbor":"DEDAG","arrival_harbor":"DEIAM",)"
        R"("departure_time":"9:01"}}]}})",
        day_text(6));
    // Default options read the online booking list first. The journey it saves, DEDAG to DEIAM,
    // then becomes the only day-route that is checked.
    const BookedCheckResult result = check(BookedCheckOptions{});
    ASSERT_TRUE(result.online);
    EXPECT_EQ(result.online->journeys_saved, 1);
    EXPECT_EQ(to_json(result)["online"]["online_journeys"], 1);
    EXPECT_THAT(result.checked, ElementsAre(BookedCheckEntry{day_text(6), "DEDAG", "DEIAM", 1}));

    FakeGateway failing;
    failing.bookings_failure = "Die Anmeldung wurde abgelehnt.";
    quellmar::testing::TempFolder folder;
    std::vector<BookedCheckProgress> reports;
    BookedCheckOptions options;
    options.config = config;
    options.services.gateway = failing.services();
    options.progress = [&reports](const BookedCheckProgress& p) { reports.push_back(p); };
    // A failed online read throws Error before any progress report is sent, so the collected list
    // stays empty.
    EXPECT_THROW(check_booked_timetables(options, folder.path() / "r.sqlite3"), Error);
    EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace quellmar::core
