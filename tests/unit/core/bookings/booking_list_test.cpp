// Listing stored journeys with their sources, the history limit, the
// order, and the counts per day; and the booked day-routes derived from them.
#include "core/bookings/booking_list.hpp"

#include "core/bookings/booked_route_days.hpp"
#include "core/bookings/booking_journey_store.hpp"
#include "core/bookings/bookings_test_support.hpp"
#include "core/database/connection.hpp"
#include "support/sandbox.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace quellmar::core {
namespace {

using testing::day_text;

struct BookingListTest : ::testing::Test {
    quellmar::testing::DataRootSandbox sandbox;
    std::filesystem::path db = sandbox.path() / "data" / "reservierer.sqlite3";

    // Saves through the normal store path with source_ref fixed at "ref" and a label built from
    // the source type, so two saves that differ only in source_type give one journey with two
    // source rows; ASSERT_TRUE in this void helper returns from the helper, not from the test.
    void save(const std::string& number, const std::string& date, const char* time, const char* from, const char* to,
              const char* source_type = "online-readonly", bool active = true) {
        BookingJourneyInput input;
        input.booking_number = number;
        input.departure_date = date;
        input.departure_time = time;
        input.origin_name = from;
        input.destination_name = to;
        input.active = active;
        input.source_type = source_type;
        input.source_ref = "ref";
        input.source_label = std::string(source_type) + " label";
        ASSERT_TRUE(save_booking_journey(input, db));
    }
    // A journey row written directly, without any source.
    void insert_bare(const std::string& key, const std::string& date, const char* from, const char* to) {
        // The row gets no booking number and no source rows, and the date is written verbatim, so
        // it can hold text that the store would reject.
        ClosingConnection connection = connect_db(db);
        connection.execute(
            "INSERT INTO booking_journeys (journey_key, departure_date, departure_time, origin_name, "
            "destination_name, imported_at) VALUES (?, ?, '07:00', ?, ?, 'x')",
            key, date, from, to);
    }
    // Reduces a listing to its booking numbers in the order get_bookings returns them.
    std::vector<std::string> numbers(const BookingQuery& query) {
        std::vector<std::string> found;
        for (const BookingRow& row : get_bookings(query, db)) found.push_back(row.booking_number);
        return found;
    }
};

// Joined source texts carry no fixed order, so they are split at commas and sorted before
// comparing.
std::vector<std::string> split_sorted(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, ',');) parts.push_back(part);
    std::ranges::sort(parts);
    return parts;
}

TEST_F(BookingListTest, FiltersByDayActivityAndHistory) {
    save("OLD", day_text(-8), "08:00", "Dagebüll", "Wyk / Föhr");
    save("YESTERDAY", day_text(-1), "08:00", "Dagebüll", "Wyk / Föhr");
    save("TODAY", day_text(0), "08:00", "Dagebüll", "Wyk / Föhr");
    save("SOON", day_text(3), "08:00", "Dagebüll", "Wyk / Föhr");
    save("GONE", day_text(3), "09:00", "Dagebüll", "Wyk / Föhr", "online-readonly", false);

    using ::testing::ElementsAre;
    // A default query lists active journeys only and sets no history limit, so the journey eight
    // days back appears and the inactive GONE does not.
    EXPECT_THAT(numbers({}), ElementsAre("OLD", "YESTERDAY", "TODAY", "SOON"));
    // With active_only false the inactive GONE appears too, after SOON because it leaves at 09:00
    // on the same day.
    EXPECT_THAT(numbers({.departure_date = std::nullopt, .active_only = false, .history_days = std::nullopt}),
                ElementsAre("OLD", "YESTERDAY", "TODAY", "SOON", "GONE"));
    // History 7 starts at today minus 7 days, so OLD at minus 8 drops out; history 8 reaches back
    // far enough to keep it.
    EXPECT_THAT(numbers({.departure_date = std::nullopt, .active_only = true, .history_days = 7}),
                ElementsAre("YESTERDAY", "TODAY", "SOON"));
    EXPECT_THAT(numbers({.departure_date = std::nullopt, .active_only = true, .history_days = 8}),
                ElementsAre("OLD", "YESTERDAY", "TODAY", "SOON"));
    // Zero and a negative history both start at today, so yesterday's journey is left out.
    for (const std::int64_t history : {0, -3}) {
        EXPECT_THAT(numbers({.departure_date = std::nullopt, .active_only = true, .history_days = history}),
                    ElementsAre("TODAY", "SOON"))
            << history;
    }
    // A fixed departure date selects only that day, and with active_only false both the active and
    // the inactive journey are listed.
    const frame::Date soon = frame::add_days(testing::today(), 3);
    EXPECT_THAT(numbers({.departure_date = soon, .active_only = false, .history_days = std::nullopt}),
                ElementsAre("SOON", "GONE"));

    // Counts are keyed by ISO date text and include active journeys only: day +3 holds two rows
    // but counts 1; a history of -1 counts as zero and keeps today onward.
    EXPECT_EQ(booking_counts_by_date(std::nullopt, db),
              (std::map<std::string, std::int64_t>{
                  {day_text(-8), 1}, {day_text(-1), 1}, {day_text(0), 1}, {day_text(3), 1}}));
    EXPECT_EQ(booking_counts_by_date(-1, db),
              (std::map<std::string, std::int64_t>{{day_text(0), 1}, {day_text(3), 1}}));
}

// Sorting is by date, time, origin name, then insertion id: Z on day +1 comes first; on day +2 the
// two 08:00 Dagebüll journeys A and D keep their save order, B from "Wyk / Föhr" follows them, and
// C at 10:00 is last.
TEST_F(BookingListTest, OrdersByDateTimeOriginThenId) {
    const std::string day = day_text(2);
    save("C", day, "10:00", "Dagebüll", "Wyk / Föhr");
    save("B", day, "08:00", "Wyk / Föhr", "Dagebüll");
    save("A", day, "08:00", "Dagebüll", "Wyk / Föhr");
    save("Z", day_text(1), "23:00", "Wyk / Föhr", "Dagebüll");
    save("D", day, "08:00", "Dagebüll", "Wyk / Föhr");
    EXPECT_THAT(numbers({}), ::testing::ElementsAre("Z", "A", "D", "B", "C"));
}

TEST_F(BookingListTest, JoinsTheDistinctSourceTexts) {
    const std::string day = day_text(2);
    save("A", day, "08:00", "Dagebüll", "Wyk / Föhr", "online-readonly");
    // Same journey key as the previous save, so this adds a second source row rather than a second
    // journey.
    save("A", day, "08:00", "Dagebüll", "Wyk / Föhr", "manual");
    BookingJourneyInput second_ref;
    second_ref.booking_number = "A";
    second_ref.departure_date = day;
    second_ref.departure_time = "08:00";
    second_ref.origin_name = "Dagebüll";
    second_ref.destination_name = "Wyk / Föhr";
    second_ref.source_type = "manual";
    second_ref.source_ref = "other";
    second_ref.source_label = "manual label";
    ASSERT_TRUE(save_booking_journey(second_ref, db));
    // The bare row shares the day but leaves at 07:00, so it sorts ahead of journey A.
    insert_bare("bare", day, "Hooge", "Langeneß");

    // Two rows: the bare one first with an empty booking number and no source texts, which
    // serialise as JSON null; then A with its three source rows merged.
    const std::vector<BookingRow> rows = get_bookings({}, db);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].booking_number, "");
    EXPECT_FALSE(rows[0].source_types);
    EXPECT_FALSE(rows[0].source_labels);
    EXPECT_TRUE(to_json(rows[0])["source_types"].is_null());
    ASSERT_TRUE(rows[1].source_types);
    // Three source rows but only two distinct types, and the two manual rows share one label, so
    // each list holds two entries.
    EXPECT_EQ(split_sorted(*rows[1].source_types), (std::vector<std::string>{"manual", "online-readonly"}));
    EXPECT_EQ(split_sorted(*rows[1].source_labels), (std::vector<std::string>{"manual label", "online-readonly label"}));
    EXPECT_EQ(rows[1].active, 1);
    EXPECT_EQ(to_json(rows[1]).size(), 13u);
}

// The start date is today minus the given days: one day before 1 March 2026 is 28 February; a
// negative count is treated as zero, and INT64_MAX stops at 0001-01-01 instead of overflowing.
TEST(HistoryStartDate, NegativeCountsAsZeroAndHugeStopsAtTheFirstDay) {
    const frame::Date today{2026, 3, 1};
    EXPECT_EQ(history_start_date(1, today), "2026-02-28");
    EXPECT_EQ(history_start_date(0, today), "2026-03-01");
    EXPECT_EQ(history_start_date(-5, today), "2026-03-01");
    EXPECT_EQ(history_start_date(INT64_MAX, today), "0001-01-01");
}

TEST_F(BookingListTest, BookedRouteDaysFromOutwardAndReturnJourneys) {
    const std::string day = day_text(4);
    // "Wyk (Föhr)" here and "Wyk / Föhr" in B's save give the same destination, so A's outward
    // journey and B's share one day-route entry.
    save("A", day, "08:00", "Dagebüll", "Wyk (Föhr)");
    save("A", day, "17:00", "Wyk / Föhr", "Dagebüll");
    save("B", day, "08:00", "Dagebüll", "Wyk / Föhr");  // same day-route, other booking
    save("C", day_text(2), "09:00", "Wittdün", "Dagebüll");
    save("D", day_text(2), "09:00", "Dagebüll", "Hooge");                // not a listed direction
    save("E", day_text(2), "09:00", "Helgoland", "Dagebüll");            // unknown harbor
    save("F", day_text(3), "09:00", "Hooge", "Langeneß", "manual", false);  // inactive
    save("G", day_text(-1), "09:00", "Schlüttsiel", "Hooge");
    // A row whose date cannot be read is expected to be skipped, not to fail the whole listing.
    insert_bare("bad-date", "irgendwann", "Dagebüll", "Wyk / Föhr");

    const frame::Date today = testing::today();
    // Each entry is a date with origin and destination as harbor codes, ordered by date and then
    // origin code; D, E and the inactive F produce no entry.
    const std::vector<BookedRouteDay> future{{frame::add_days(today, 2), "DEIAM", "DEDAG"},
                                             {frame::add_days(today, 4), "DEDAG", "DEWYK"},
                                             {frame::add_days(today, 4), "DEWYK", "DEDAG"}};
    // With the second argument true, yesterday's journey is left out whether the history is
    // unlimited or 7 days.
    EXPECT_EQ(booked_route_days(std::nullopt, true, db), future);
    EXPECT_EQ(booked_route_days(7, true, db), future);

    std::vector<BookedRouteDay> with_yesterday = future;
    with_yesterday.insert(with_yesterday.begin(), BookedRouteDay{frame::add_days(today, -1), "DESLQ", "DEHGE"});
    // With the second argument false the history decides: 7 days or no limit keep yesterday's G,
    // while -2 counts as zero and drops it.
    EXPECT_EQ(booked_route_days(7, false, db), with_yesterday);
    EXPECT_EQ(booked_route_days(-2, false, db), future);
    EXPECT_EQ(booked_route_days(std::nullopt, false, db), with_yesterday);
}

}  // namespace
}  // namespace quellmar::core
