// The online booking read against a scripted gateway: the five-minute
// cache, deactivation and reactivation of journeys, the import run, and
// that a failed read writes nothing.
#include "core/bookings/online_booking_refresh.hpp"

#include "core/bookings/booking_journey_store.hpp"
#include "core/bookings/bookings_test_support.hpp"
#include "core/bookings/import_runs.hpp"
#include "core/database/database_test_support.hpp"
#include "support/sandbox.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace quellmar::core {
namespace {

using namespace std::chrono_literals;
using testing::day_text;
using testing::FakeGateway;
using testing::query_rows;
using testing::Rows;

// Builds one crossing object; in the format string, doubled braces are literal braces and each {}
// takes the next argument.
std::string crossing(const std::string& number, const std::string& date, const char* from, const char* to,
                     const char* time) {
    return fmt::format(R"({{"bookingNumber":"{}","date":"{}","departure_harbor":"{}","arrival_harbor":"{}",)"
                       R"("departure_time":"{}"}})",
                       number, date, from, to, time);
}

// Joins the crossings with commas into one booking_list answer.
std::string booking_list(const std::vector<std::string>& crossings) {
    std::string body = R"({"booking_list":[)";
    for (std::size_t i = 0; i < crossings.size(); ++i) body += (i ? "," : "") + crossings[i];
    return body + "]}";
}

struct OnlineBookingRefreshTest : ::testing::Test {
    quellmar::testing::DataRootSandbox sandbox;
    std::filesystem::path db = sandbox.path() / "data" / "reservierer.sqlite3";
    FakeGateway gateway;
    // The test expects the credential read to use "Buchung", the second value here.
    AccountConfig config{"Fahrplan", "Buchung"};
    // Floored to whole seconds, so the stamps the run stores equal iso_timestamp(start) and
    // offsets in the cache test give exact ages.
    frame::Clock::time_point start = std::chrono::floor<std::chrono::seconds>(frame::Clock::now());

    // Pins the clock to the given instant and builds services from the same fake gateway, so
    // events recorded across calls accumulate.
    OnlineBookingResult read_at(frame::Clock::time_point when) {
        OnlineBookingServices services;
        services.gateway = gateway.services();
        services.now = [when] { return when; };
        return refresh_online_bookings(config, db, services);
    }
    // Counts only booking-list requests; the login and session posts are not included.
    std::int64_t gateway_reads() const { return gateway.count("post /client/clientData"); }
    Rows active_flags() { return query_rows(db, "SELECT booking_number, active FROM booking_journeys ORDER BY id"); }
};

TEST_F(OnlineBookingRefreshTest, FreshReadSavesJourneysAndRecordsTheRun) {
    // The last crossing has month 13 and is dropped, leaving four journeys in three bookings.
    gateway.bookings_body = booking_list({crossing("B1", day_text(3), "DEDAG", "DEWYK", "8:16"),
                                          crossing("B1", day_text(7), "DEWYK", "DEDAG", "17:30"),
                                          crossing("B2", day_text(0), "DESLQ", "DEHGE", "10:30"),
                                          crossing("B3", day_text(-1), "DEHGE", "DESLQ", "11:00"),
                                          crossing("B3", "2020-13-01", "DEHGE", "DESLQ", "11:00")});
    const OnlineBookingResult result = read_at(start);

    // B1 (days +3 and +7) and B2 (today) are future, giving two bookings and three journeys; B3
    // lies yesterday and counts only in the totals.
    EXPECT_EQ(result.online_bookings, 3);
    EXPECT_EQ(result.online_journeys, 4);
    EXPECT_EQ(result.future_bookings, 2);  // today counts as future
    EXPECT_EQ(result.future_journeys, 3);
    EXPECT_EQ(result.journeys_saved, 4);
    EXPECT_EQ(result.journeys_deactivated, 0);
    EXPECT_GE(result.duration_ms, 0);
    EXPECT_EQ(result.cache_age_seconds, 0);
    // A fresh read starts a 300-second cache window.
    EXPECT_EQ(result.cache_remaining_seconds, 300);
    EXPECT_EQ(result.served_from_cache, 0);
    // The credential is read before any request is posted.
    EXPECT_EQ(gateway.events.front(), "credential Buchung");
    EXPECT_EQ(gateway_reads(), 1);

    // The time 8:16 is stored as 08:15 and the code DEDAG as Dagebüll.
    EXPECT_EQ(query_rows(db, "SELECT departure_time, origin_name, status, is_return FROM booking_journeys WHERE id = 1"),
              (Rows{{"08:15", "Dagebüll", "Gebucht (online)", "0"}}));
    // The run starts and finishes at the pinned clock, records_seen and journeys_saved both count
    // the four valid journeys, and the note names the two future bookings.
    EXPECT_EQ(query_rows(db, "SELECT source_type, source_ref, started_at, finished_at, records_seen, journeys_saved, "
                             "note FROM import_runs"),
              (Rows{{"online-readonly", "meineFähre", frame::iso_timestamp(start), frame::iso_timestamp(start), "4",
                     "4", "Nur clientData gelesen; 2 zukünftige Buchungen"}}));
    const nlohmann::ordered_json json = to_json(result);
    // The JSON form has ten fields, in insertion order starting with online_bookings.
    EXPECT_EQ(json.size(), 10u);
    EXPECT_EQ(json.begin().key(), "online_bookings");
    EXPECT_EQ(json["served_from_cache"], 0);
}

TEST_F(OnlineBookingRefreshTest, CacheServesBelowThreeHundredSeconds) {
    struct Case {
        std::chrono::seconds later;
        bool cached;
    };
    // A clock behind the last run counts as age 0 and is still served from cache; at exactly 300
    // seconds the cache has run out and the gateway is read again.
    const Case cases[] = {{0s, true}, {-30s, true}, {299s, true}, {300s, false}, {301s, false}};
    for (const Case& c : cases) {
        // Each case needs a fresh database and gateway, so its first read is never served from the
        // previous case's cache.
        quellmar::testing::TempFolder folder;
        db = folder.path() / "reservierer.sqlite3";
        gateway = FakeGateway{};
        gateway.bookings_body = booking_list({crossing("B1", day_text(3), "DEDAG", "DEWYK", "08:15"),
                                              crossing("B2", day_text(-3), "DEDAG", "DEWYK", "08:15")});
        read_at(start);
        const std::vector<std::string> events_before = gateway.events;

        const OnlineBookingResult second = read_at(start + c.later);
        const std::string label = std::to_string(c.later.count()) + " s";
        EXPECT_EQ(second.served_from_cache, c.cached ? 1 : 0) << label;
        // A cached answer records no import run; a fresh read adds a second one.
        EXPECT_EQ(query_rows(db, "SELECT COUNT(*) FROM import_runs"), (Rows{{c.cached ? "1" : "2"}})) << label;
        if (c.cached) {
            EXPECT_EQ(gateway.events, events_before) << label;  // not even a credential read
            // A negative offset is clamped to zero age, so the remaining time never exceeds 300.
            const std::int64_t age = std::max<std::int64_t>(0, c.later.count());
            EXPECT_EQ(second.cache_age_seconds, age) << label;
            EXPECT_EQ(second.cache_remaining_seconds, 300 - age) << label;
            // Cached counts come from the stored journeys: two bookings in total including the
            // past B2, and one in the future.
            EXPECT_EQ(second.online_bookings, 2) << label;
            EXPECT_EQ(second.online_journeys, 2) << label;
            EXPECT_EQ(second.future_bookings, 1) << label;
            EXPECT_EQ(second.future_journeys, 1) << label;
            EXPECT_EQ(second.journeys_saved, 0) << label;
        } else {
            EXPECT_EQ(gateway_reads(), 2) << label;
            EXPECT_EQ(second.cache_age_seconds, 0) << label;
            EXPECT_EQ(second.journeys_saved, 2) << label;
        }
    }
}

// The cached counts include only active journeys from the online source: the manual M1 and the
// deactivated B2 are left out, leaving one booking.
TEST_F(OnlineBookingRefreshTest, CacheCountsOnlyActiveOnlineJourneys) {
    gateway.bookings_body = booking_list({crossing("B1", day_text(3), "DEDAG", "DEWYK", "08:15"),
                                          crossing("B2", day_text(4), "DEDAG", "DEWYK", "08:15")});
    read_at(start);
    BookingJourneyInput manual;
    manual.booking_number = "M1";
    manual.departure_date = day_text(5);
    manual.origin_name = "Dagebüll";
    manual.destination_name = "Wyk / Föhr";
    manual.source_type = "manual";
    ASSERT_TRUE(save_booking_journey(manual, db));
    {
        ClosingConnection connection = connect_db(db);
        connection.execute("UPDATE booking_journeys SET active = 0 WHERE booking_number = 'B2'");
    }
    const OnlineBookingResult cached = read_at(start + 10s);
    EXPECT_EQ(cached.served_from_cache, 1);
    EXPECT_EQ(cached.online_bookings, 1);
    EXPECT_EQ(cached.online_journeys, 1);
    EXPECT_EQ(cached.future_journeys, 1);
}

// The only online run has an unreadable finish time and the fresh run belongs to another source
// type, so there is no cache and the read goes to the gateway.
TEST_F(OnlineBookingRefreshTest, UnreadableOrMissingRunMeansNoCache) {
    save_import_run(ImportRun{"online-readonly", "meineFähre", "s", "kaputt", 0, 0, ""}, db);
    save_import_run(ImportRun{"manual", "x", "s", frame::iso_timestamp(start), 0, 0, ""}, db);
    EXPECT_FALSE(cached_online_booking_counts(db, start));
    EXPECT_EQ(read_at(start).served_from_cache, 0);
    EXPECT_EQ(gateway_reads(), 1);
}

TEST_F(OnlineBookingRefreshTest, VanishedJourneysAreDeactivatedAndReturnActive) {
    BookingJourneyInput manual;
    manual.booking_number = "M1";
    manual.departure_date = day_text(5);
    manual.origin_name = "Dagebüll";
    manual.destination_name = "Wyk / Föhr";
    manual.source_type = "manual";
    ASSERT_TRUE(save_booking_journey(manual, db));

    const std::string a = crossing("A", day_text(3), "DEDAG", "DEWYK", "08:15");
    const std::string b = crossing("B", day_text(4), "DEWYK", "DEDAG", "09:15");
    gateway.bookings_body = booking_list({a, b});
    // A first read finds nothing to deactivate.
    EXPECT_EQ(read_at(start).journeys_deactivated, 0);

    gateway.bookings_body = booking_list({a});
    // Read at 300 seconds, past the cache window; B is absent from the answer and is set inactive,
    // while the manual M1 is not touched.
    const OnlineBookingResult without_b = read_at(start + 300s);
    EXPECT_EQ(without_b.journeys_deactivated, 1);
    EXPECT_EQ(active_flags(), (Rows{{"M1", "1"}, {"A", "1"}, {"B", "0"}}));

    gateway.bookings_body = booking_list({a, b});
    // B appears again and is active once more, without counting as a deactivation.
    const OnlineBookingResult back = read_at(start + 600s);
    EXPECT_EQ(back.journeys_deactivated, 0);
    EXPECT_EQ(active_flags(), (Rows{{"M1", "1"}, {"A", "1"}, {"B", "1"}}));

    // An answer without crossings deactivates every online journey.
    gateway.bookings_body = R"({"booking_list":[]})";
    // A and B both fall inactive, giving a count of 2, while M1 stays active.
    EXPECT_EQ(read_at(start + 900s).journeys_deactivated, 2);
    EXPECT_EQ(active_flags(), (Rows{{"M1", "1"}, {"A", "0"}, {"B", "0"}}));
}

TEST_F(OnlineBookingRefreshTest, FailedReadWritesNothing) {
    gateway.bookings_body = booking_list({crossing("A", day_text(3), "DEDAG", "DEWYK", "08:15")});
    read_at(start);
    const Rows journeys_before = query_rows(db, "SELECT * FROM booking_journeys");

    gateway.bookings_body = booking_list({});
    // The fake throws this message when the booking list is requested.
    gateway.bookings_failure = "Der Server antwortet nicht.";
    // At 300 seconds the cache has run out, so the read reaches the gateway and the error
    // propagates.
    EXPECT_THROW(read_at(start + 300s), Error);

    // A second failure path: the credential read throws, at 400 seconds, which is still past the
    // window of the only successful run.
    OnlineBookingServices no_credential;
    no_credential.gateway = gateway.services();
    no_credential.gateway.read_credential = [](std::string_view) -> Credential {
        throw SystemError("Die Zugangsdaten fehlen.", 1168);
    };
    no_credential.now = [this] { return start + 400s; };
    EXPECT_THROW(refresh_online_bookings(config, db, no_credential), SystemError);

    // Neither failed read changed a journey or added an import run.
    EXPECT_EQ(query_rows(db, "SELECT * FROM booking_journeys"), journeys_before);
    EXPECT_EQ(query_rows(db, "SELECT COUNT(*) FROM import_runs"), (Rows{{"1"}}));
}

}  // namespace
}  // namespace quellmar::core
