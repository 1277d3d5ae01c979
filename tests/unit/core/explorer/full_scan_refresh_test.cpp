// The 30-percent rule of a full scan: its five reasons, the 10-hour example,
// fetch stamps in the future or without offset, and the JSON form.
#include "core/explorer/full_scan_refresh.hpp"

#include "core/explorer/explorer_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quellmar::core {
namespace {

using testing::departure;
using ::testing::ElementsAre;

// The day under test; every decision below asks about this day's DEDAG to DEWYK departures.
constexpr const char* DAY = "2099-07-01";

// The test only passes stamps that parse, so the result is dereferenced directly.
frame::DateTime moment(const char* text) { return *frame::parse_iso_datetime(text); }

struct FullScanRefreshTest : ::testing::Test, testing::ExplorerDatabase {
    // Departures at 10:00 and 14:00, and one without a clock that is ignored.
    void store(const std::string& fetched_at) {
        save(DAY, "DEDAG", "DEWYK",
             {departure("14:00", "F3005", "OK", "frei"), departure("10:00", "F3003", "OK", "frei"),
              departure("nach Bedarf", "F3099", "OK", "frei")},
             fetched_at);
    }
    // The current moment is passed in, so every case can fix "now" to the second.
    RefreshDecision decide(const char* now) const {
        return full_scan_refresh_decision(DAY, "DEDAG", "DEWYK", moment(now), db);
    }
};

// One row of the decision table: the fetch stamp saved with the timetable, the current moment, and
// the expected decision fields.
struct DecisionCase {
    const char* name;
    const char* fetched_at;
    const char* now;
    bool due;
    std::string_view reason;
    const char* next_due_at;
    std::int64_t interval;
};

TEST_F(FullScanRefreshTest, ThirtyPercentOfTheRemainingTimeAtTheFetch) {
    // With a fetch at 00:00 and the next departure at 10:00, 10 hours remain; 30 percent is 3
    // hours, which is 10800 s, so the data falls due at 03:00. In the future-stamp case, 7 hours ×
    // 0.3 = 2.1 h = 7560 s, added to the 05:00 stamp gives 07:06. In the last case, 10:00 is not
    // ahead of a 10:00 fetch, so 14:00 is used: 4 h × 0.3 = 72 minutes.
    const DecisionCase cases[] = {
        // Fetched 10 hours before the next departure: due 3 hours later.
        {"due exactly after 3 of 10 hours", "2099-07-01T00:00:00+02:00", "2099-07-01T03:00:00+02:00", true,
         REASON_DUE, "2099-07-01T03:00:00+02:00", 10800},
        {"one second before that", "2099-07-01T00:00:00+02:00", "2099-07-01T02:59:59+02:00", false, REASON_NOT_DUE,
         "2099-07-01T03:00:00+02:00", 10800},
        {"a stamp without offset takes the current one", "2099-07-01T00:00:00", "2099-07-01T03:00:00+02:00", true,
         REASON_DUE, "2099-07-01T03:00:00+02:00", 10800},
        // Departures lie in the offset of the current moment: 10:00 UTC is
        // 12 hours after the fetch, so the interval grows to 3.6 hours.
        {"the current moment in another offset", "2099-07-01T00:00:00+02:00", "2099-07-01T01:00:00+00:00", false,
         REASON_NOT_DUE, "2099-07-01T03:36:00+02:00", 12960},
        // Future stamp: age 0, remaining time from now (7 h), so not due.
        {"fetch stamp in the future", "2099-07-01T05:00:00+02:00", "2099-07-01T03:00:00+02:00", false,
         REASON_NOT_DUE, "2099-07-01T07:06:00+02:00", 7560},
        // 10 h 1 s remaining: 3 h 0.3 s interval, fraction shown.
        {"fractional interval", "2099-06-30T23:59:59+02:00", "2099-07-01T01:00:00+02:00", false, REASON_NOT_DUE,
         "2099-07-01T02:59:59.300000+02:00", 10800},
        // After 10:00 the next departure is 14:00.
        {"the next departure is the earliest future one", "2099-07-01T10:00:00+02:00", "2099-07-01T11:00:00+02:00",
         false, REASON_NOT_DUE, "2099-07-01T11:12:00+02:00", 4320},
    };
    for (const DecisionCase& c : cases) {
        // Each case gets a fresh database, so that save can store this case's fetch stamp.
        testing::ExplorerDatabase fresh;
        fresh.save(DAY, "DEDAG", "DEWYK",
                   {departure("14:00", "F3005", "OK", "frei"), departure("10:00", "F3003", "OK", "frei"),
                    departure("nach Bedarf", "F3099", "OK", "frei")},
                   c.fetched_at);
        const RefreshDecision decision = full_scan_refresh_decision(DAY, "DEDAG", "DEWYK", moment(c.now), fresh.db);
        EXPECT_EQ(decision.due, c.due) << c.name;
        EXPECT_EQ(decision.reason, c.reason) << c.name;
        EXPECT_EQ(decision.next_due_at, c.next_due_at) << c.name;
        EXPECT_EQ(decision.refresh_interval_seconds, c.interval) << c.name;
        // result_count counts all three saved rows, including the one without a clock time.
        EXPECT_EQ(decision.result_count, 3) << c.name;
    }
}

TEST_F(FullScanRefreshTest, NextDepartureIsWrittenInTheOffsetOfTheCurrentMoment) {
    store("2099-07-01T00:00:00+02:00");
    EXPECT_EQ(decide("2099-07-01T03:00:00+02:00").next_departure, "2099-07-01T10:00:00+02:00");
    // The same departure is written at 10:00 in whichever offset the current moment carries.
    EXPECT_EQ(decide("2099-07-01T01:00:00+00:00").next_departure, "2099-07-01T10:00:00+00:00");
}

TEST_F(FullScanRefreshTest, WithoutCoverageOrSailingsTheDataIsDue) {
    const RefreshDecision none = decide("2099-07-01T03:00:00+02:00");
    // With no coverage row, the decision is due with REASON_NO_DATA and both counts zero.
    EXPECT_EQ(none, (RefreshDecision{true, std::string(REASON_NO_DATA), std::nullopt, "", 0, 0}));

    save(DAY, "DEDAG", "DEWYK", {}, "2099-07-01T00:00:00+02:00");
    // A coverage row that has no sailings gives exactly the same decision.
    EXPECT_EQ(decide("2099-07-01T03:00:00+02:00"), none);
}

TEST_F(FullScanRefreshTest, AllDeparturesPastIsNotDue) {
    store("2099-07-01T00:00:00+02:00");
    // A departure in the current minute is no longer ahead.
    EXPECT_EQ(decide("2099-07-01T14:00:00+02:00"),
              (RefreshDecision{false, std::string(REASON_ALL_DEPARTED), std::nullopt, "", 0, 3}));
    // On the next day every departure of the stored day is past.
    EXPECT_EQ(decide("2099-07-02T09:00:00+02:00").reason, REASON_ALL_DEPARTED);
}

TEST_F(FullScanRefreshTest, AnUnreadableFetchStampIsDue) {
    // A stamp that does not parse, the empty one included, makes the data due with
    // REASON_FETCH_UNKNOWN.
    for (const char* stamp : {"", "gestern"}) {
        testing::ExplorerDatabase fresh;
        fresh.save(DAY, "DEDAG", "DEWYK", {departure("10:00", "F3003", "OK", "frei")}, stamp);
        EXPECT_EQ(full_scan_refresh_decision(DAY, "DEDAG", "DEWYK", moment("2099-07-01T03:00:00+02:00"), fresh.db),
                  (RefreshDecision{true, std::string(REASON_FETCH_UNKNOWN), std::nullopt, "", 0, 1}))
            << stamp;
    }
}

TEST_F(FullScanRefreshTest, AnInvalidDayFails) {
    // The day must be in ISO form; a dotted date throws before any lookup.
    EXPECT_THROW(full_scan_refresh_decision("01.07.2099", "DEDAG", "DEWYK", moment("2099-07-01T03:00:00+02:00"), db),
                 ValidationError);
}

TEST_F(FullScanRefreshTest, JsonNamesNextDepartureOnlyInTheLastForm) {
    store("2099-07-01T00:00:00+02:00");
    const auto keys = [](const nlohmann::ordered_json& json) {
        std::vector<std::string> result;
        for (const auto& item : json.items()) result.push_back(item.key());
        return result;
    };
    // next_departure is present only while a departure lies ahead.
    EXPECT_THAT(keys(to_json(decide("2099-07-01T03:00:00+02:00"))),
                ElementsAre("due", "reason", "next_departure", "next_due_at", "refresh_interval_seconds",
                            "result_count"));
    // At 15:00 all departures are past, so the key is left out, while the remaining keys keep
    // their order.
    EXPECT_THAT(keys(to_json(decide("2099-07-01T15:00:00+02:00"))),
                ElementsAre("due", "reason", "next_due_at", "refresh_interval_seconds", "result_count"));
}

}  // namespace
}  // namespace quellmar::core
