// Voyage-number decoding and the checks built on it, against sailings stored
// in a real database file: gaps in a family's numbering, intermediate stops
// with and without their continuation, the family audit and connections.
#include "core/explorer/voyage_numbers.hpp"

#include "core/database/connection.hpp"
#include "core/database/initialize.hpp"
#include "../../support/sandbox.hpp"

#include <gtest/gtest.h>

#include <map>

namespace quellmar::core {
namespace {

constexpr std::string_view FOEHR_FAMILY = "Dagebüll – Wyk – Wittdün";
constexpr std::string_view HALLIG_FAMILY = "Schlüttsiel – Hooge – Langeneß";

// The family code is the first two digits, or all of them when there are fewer. The sequence is
// the numeric value modulo 100: 2917 gives "29" and 17, 3005 gives "30" and 5, and F29 gives "29"
// and 29. A leading F may be either case or absent, and trailing blanks are dropped. Codes with no
// named family ("3", "31", "09") fall into OTHER_SEQUENCE_FAMILY. Text with no readable number
// gets empty digits and codes and OTHER_PROVIDER_FAMILY.
TEST(VoyageNumberInfo, Decoding) {
    // One input text and the whole record it must decode to. The record is compared with its own
    // operator==.
    struct Case {
        std::string_view text;
        VoyageNumberInfo expected;
    };
    const std::vector<Case> cases{
        {"f3005 ", {"3005", 3005, "30", std::string(FOEHR_FAMILY), 5}},
        {"F29", {"29", 29, "29", std::string(HALLIG_FAMILY), 29}},
        {"2917", {"2917", 2917, "29", std::string(HALLIG_FAMILY), 17}},
        {"F3", {"3", 3, "3", std::string(OTHER_SEQUENCE_FAMILY), 3}},
        {"F3100", {"3100", 3100, "31", std::string(OTHER_SEQUENCE_FAMILY), 0}},
        {"F0999", {"0999", 999, "09", std::string(OTHER_SEQUENCE_FAMILY), 99}},
        {"X12", {"", std::nullopt, "", std::string(OTHER_PROVIDER_FAMILY), std::nullopt}},
        {"F", {"", std::nullopt, "", std::string(OTHER_PROVIDER_FAMILY), std::nullopt}},
        {"FF30", {"", std::nullopt, "", std::string(OTHER_PROVIDER_FAMILY), std::nullopt}},
        {"F 30", {"", std::nullopt, "", std::string(OTHER_PROVIDER_FAMILY), std::nullopt}},
        {"30F", {"", std::nullopt, "", std::string(OTHER_PROVIDER_FAMILY), std::nullopt}},
        {"", {"", std::nullopt, "", std::string(OTHER_PROVIDER_FAMILY), std::nullopt}},
        // Beyond 64 bits a number is not taken as numeric.
        {"F99999999999999999999", {"", std::nullopt, "", std::string(OTHER_PROVIDER_FAMILY), std::nullopt}},
    };
    for (const Case& c : cases) {
        // Labels any failing expectation with the input text, because the loop itself stops at
        // nothing.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(voyage_number_info(c.text), c.expected);
    }
}

// A missing numeric value is written as null, but a missing sequence is written as an empty
// string. The keys come in the order digits, numeric, family_code, family, sequence.
TEST(VoyageNumberInfo, JsonWritesMissingValuesAsTheRecordDoes) {
    EXPECT_EQ(to_json(voyage_number_info("X12")).dump(),
              R"({"digits":"","numeric":null,"family_code":"","family":"andere Anbieterkennung","sequence":""})");
    EXPECT_EQ(to_json(voyage_number_info("f3005 ")).dump(),
              R"({"digits":"3005","numeric":3005,"family_code":"30","family":"Dagebüll – Wyk – Wittdün","sequence":5})");
}

// Each test gets its own sandbox and a freshly initialised database file, so no sailings carry
// over between tests.
class VoyageNumbers : public ::testing::Test {
protected:
    // The schema has to exist before sail() inserts into the sailings table.
    void SetUp() override { initialize_database(db_); }

    // Stores one sailing. The fetch stamp and the source are fixed because no check here depends
    // on them. The departure defaults to "10:00" for tests that do not care about clocks.
    void sail(std::string_view voyage, std::string_view day, std::string_view origin, std::string_view destination,
              std::string_view departure = "10:00") {
        ClosingConnection connection = connect_db(db_);
        connection.execute(
            "INSERT INTO sailings (travel_date, origin, destination, departure_time, voyage_number, fetched_at, source) "
            "VALUES (?, ?, ?, ?, ?, '2025-06-01T08:00:00+02:00', 'test')",
            day, origin, destination, departure, voyage);
    }

    // Keys the summaries by their voyage-number text so that tests can look one up with at().
    // emplace keeps the first entry if a text came back twice. `from` is passed through as the
    // first day to include.
    std::map<std::string, VoyageSummary> summaries(const std::optional<frame::Date>& from = std::nullopt) {
        std::map<std::string, VoyageSummary> by_number;
        for (VoyageSummary& summary : voyage_number_summaries(from, db_)) {
            by_number.emplace(summary.voyage_number, std::move(summary));
        }
        return by_number;
    }

    // Must be declared before db_: members are built in declaration order, and db_'s initialiser
    // reads sandbox_.path().
    quellmar::testing::DataRootSandbox sandbox_;
    std::filesystem::path db_ = sandbox_.path() / "data" / "voyages.sqlite3";
};

// sequence_check names a gap before a number within its own family. One missing value is written
// alone ("F3003"). Two or more are written as a range ("F3003 bis F3004"). F00097 and F00100 share
// family code "00", so their gap counts, and it is written at five digits.
TEST_F(VoyageNumbers, GapsBeforeANumber) {
    struct Case {
        std::vector<std::string_view> numbers;
        std::map<std::string, std::string> checks;
    };
    const std::vector<Case> cases{
        {{"F3001", "F3002", "F3005"},
         {{"F3001", "fortlaufend / kein Zwischenhalt"},
          {"F3002", "fortlaufend / kein Zwischenhalt"},
          {"F3005", "Lücke davor: F3003 bis F3004"}}},
        {{"F3001", "F3002", "F3004"},
         {{"F3001", "fortlaufend / kein Zwischenhalt"},
          {"F3002", "fortlaufend / kein Zwischenhalt"},
          {"F3004", "Lücke davor: F3003"}}},
        // Families are numbered apart: 3005 has no predecessor in its own.
        {{"F2901", "F3005"},
         {{"F2901", "fortlaufend / kein Zwischenhalt"}, {"F3005", "fortlaufend / kein Zwischenhalt"}}},
        // The written numbers keep the width of the number at hand.
        {{"F00097", "F00100"},
         {{"F00097", "fortlaufend / kein Zwischenhalt"}, {"F00100", "Lücke davor: F00098 bis F00099"}}},
    };
    for (const Case& c : cases) {
        // The cases share one database, so each one starts from an empty table.
        ClosingConnection(connect_db(db_)).execute("DELETE FROM sailings");
        // All sailings are on one day and one route. That means no intermediate stop can arise, so
        // every summary below must have an empty continuation and no verdict on it.
        for (std::string_view number : c.numbers) sail(number, "2025-06-01", "DEDAG", "DEWYK");
        std::map<std::string, std::string> checks;
        for (const auto& [number, summary] : summaries()) {
            checks[number] = summary.sequence_check;
            EXPECT_EQ(summary.continuation_number, "");
            EXPECT_EQ(summary.continuation_ok, std::nullopt);
        }
        EXPECT_EQ(checks, c.checks);
    }
}

// The same number sailing from one origin to two destinations on one day counts as an intermediate
// stop. It is complete because F3011, the next value, sails DEWYK → DEIAM on that same day. Two
// connections and two sailings are counted. In the connections text the DEIAM leg comes before the
// DEWYK leg.
TEST_F(VoyageNumbers, IntermediateStopWithItsContinuation) {
    sail("F3010", "2025-06-01", "DEDAG", "DEWYK", "8:00");
    sail("F3010", "2025-06-01", "DEDAG", "DEIAM", "8:00");
    sail("F3011", "2025-06-01", "DEWYK", "DEIAM", "9:00");
    const VoyageSummary stop = summaries().at("F3010");
    EXPECT_EQ(stop.continuation_ok, true);
    EXPECT_EQ(stop.continuation_number, "F3011");
    EXPECT_EQ(stop.sequence_check, "Zwischenhalt vollständig: F3011 Wyk / Föhr → Wittdün / Amrum");
    EXPECT_EQ(stop.connection_count, 2);
    EXPECT_EQ(stop.sailing_count, 2);
    EXPECT_EQ(stop.connections, "Dagebüll → Wittdün / Amrum; Dagebüll → Wyk / Föhr");
}

// The expected continuation is still named as F3011 in every case. It counts as missing unless it
// runs on the same day and on the remaining leg, DEWYK → DEIAM.
TEST_F(VoyageNumbers, IntermediateStopWithoutItsContinuation) {
    struct Case {
        const char* name;
        std::vector<std::array<std::string_view, 4>> next_legs;
    };
    const std::vector<Case> cases{
        {"no next number at all", {}},
        {"next number on another day", {{"F3011", "2025-06-02", "DEWYK", "DEIAM"}}},
        {"next number elsewhere", {{"F3011", "2025-06-01", "DEWYK", "DEDAG"}}},
    };
    // Covers three failures: no F3011 at all, F3011 on another day, and F3011 on a different
    // route.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClosingConnection(connect_db(db_)).execute("DELETE FROM sailings");
        sail("F3010", "2025-06-01", "DEDAG", "DEWYK");
        sail("F3010", "2025-06-01", "DEDAG", "DEIAM");
        for (const auto& leg : c.next_legs) sail(leg[0], leg[1], leg[2], leg[3]);
        const VoyageSummary stop = summaries().at("F3010");
        EXPECT_EQ(stop.continuation_ok, false);
        EXPECT_EQ(stop.continuation_number, "F3011");
        EXPECT_EQ(stop.sequence_check, "Zwischenhalt erkannt; erwartete Folgefahrt F3011 fehlt");
    }
}

// Only the first day that shows a stop is judged. Day 2 has no F3011, so the verdict is false even
// though day 3 would pass. A verdict of nullopt means no stop was recognised at all.
TEST_F(VoyageNumbers, IntermediateStopIsJudgedOnTheFirstDayThatShowsOne) {
    // Day 1 is a plain voyage, day 2 has the stop without continuation, day 3
    // has it with one: day 2 decides.
    sail("F3010", "2025-06-01", "DEDAG", "DEWYK");
    sail("F3010", "2025-06-02", "DEDAG", "DEWYK");
    sail("F3010", "2025-06-02", "DEDAG", "DEIAM");
    sail("F3010", "2025-06-03", "DEDAG", "DEWYK");
    sail("F3010", "2025-06-03", "DEDAG", "DEIAM");
    sail("F3011", "2025-06-03", "DEWYK", "DEIAM");
    EXPECT_EQ(summaries().at("F3010").continuation_ok, false);
    // Legs from two origins to two destinations are no stop.
    ClosingConnection(connect_db(db_)).execute("DELETE FROM sailings");
    sail("F3020", "2025-06-01", "DEDAG", "DEWYK");
    sail("F3020", "2025-06-01", "DEIAM", "DEWYK");
    EXPECT_EQ(summaries().at("F3020").continuation_ok, std::nullopt);
}

// The continuation is value plus one: 999 + 1 = 1000, written "F1000". F0999 decodes to family
// code "09" and F1000 to "10", so the continuation is found across family codes.
TEST_F(VoyageNumbers, NextNumberGrowsPastTheWidth) {
    sail("F0999", "2025-06-01", "DEDAG", "DEWYK");
    sail("F0999", "2025-06-01", "DEDAG", "DEIAM");
    sail("F1000", "2025-06-01", "DEWYK", "DEIAM");
    const VoyageSummary stop = summaries().at("F0999");
    EXPECT_EQ(stop.continuation_number, "F1000");
    EXPECT_EQ(stop.continuation_ok, true);
}

// When a number has both a gap and a stop, both notes appear, gap first, joined by "; ".
TEST_F(VoyageNumbers, GapAndStopAreReportedTogether) {
    sail("F3001", "2025-06-01", "DEDAG", "DEWYK");
    sail("F3010", "2025-06-01", "DEDAG", "DEWYK");
    sail("F3010", "2025-06-01", "DEDAG", "DEIAM");
    EXPECT_EQ(summaries().at("F3010").sequence_check,
              "Lücke davor: F3002 bis F3009; Zwischenhalt erkannt; erwartete Folgefahrt F3011 fehlt");
}

// Summaries are ordered by numeric value: 301 comes before 3005, although as text "F3005" would
// sort first. Numbers without a value (ABC, X12) follow, in text order. Sailings with an empty
// number get no summary at all.
TEST_F(VoyageNumbers, SummariesAreOrderedByValueAndFilteredByDay) {
    sail("X12", "2025-06-01", "DEDAG", "DEWYK");
    sail("F3005", "2025-06-03", "DEDAG", "DEWYK");
    sail("F3005", "2025-05-30", "DEWYK", "DEDAG");
    sail("ABC", "2025-06-01", "DEDAG", "DEWYK");
    sail("F301", "2025-06-01", "DEDAG", "DEWYK");
    sail("", "2025-06-01", "DEDAG", "DEWYK");  // no number: not summarised
    std::vector<std::string> order;
    for (const VoyageSummary& summary : voyage_number_summaries(std::nullopt, db_)) {
        order.push_back(summary.voyage_number);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"F301", "F3005", "ABC", "X12"}));

    // Over all days F3005 has two sailings on two different routes. first_day and last_day span
    // both of them.
    const VoyageSummary all = summaries().at("F3005");
    EXPECT_EQ(all.first_day, "2025-05-30");
    EXPECT_EQ(all.last_day, "2025-06-03");
    EXPECT_EQ(all.sailing_count, 2);
    EXPECT_EQ(all.connection_count, 2);
    // The from-day is inclusive. It drops the earlier return leg, so one sailing and a later
    // first_day remain. A from-day after every sailing leaves no summaries.
    const VoyageSummary from_june = summaries(frame::Date{2025, 6, 1}).at("F3005");
    EXPECT_EQ(from_june.first_day, "2025-06-03");
    EXPECT_EQ(from_june.sailing_count, 1);
    EXPECT_EQ(summaries(frame::Date{2025, 6, 4}).size(), 0u);
}

// A number without a value still gets a summary. It has an empty sequence and a null
// continuation_ok, and its check reads as continuous. The connections text uses place names rather
// than the stored codes.
TEST_F(VoyageNumbers, SummaryJson) {
    sail("X12", "2025-06-01", "DEDAG", "DEWYK");
    const VoyageSummary summary = voyage_number_summaries(std::nullopt, db_).front();
    EXPECT_EQ(to_json(summary).dump(),
              R"({"voyage_number":"X12","family_code":"","family":"andere Anbieterkennung","sequence":"",)"
              R"("sailing_count":1,"connection_count":1,"first_day":"2025-06-01","last_day":"2025-06-01",)"
              R"("connections":"Dagebüll → Wyk / Föhr","continuation_number":"","continuation_ok":null,)"
              R"("sequence_check":"fortlaufend / kein Zwischenhalt"})");
}

// The audit covers only families with numeric values, so X12 is left out. It is ordered by family
// code, which puts "29" before "30". Between 3001 and 3004 it lists every missing value and counts
// them. A from-day after all sailings gives no audit.
TEST_F(VoyageNumbers, AuditListsMissingNumbersPerFamily) {
    sail("F3001", "2025-06-01", "DEDAG", "DEWYK");
    sail("F3004", "2025-06-01", "DEDAG", "DEWYK");
    sail("F2901", "2025-06-01", "DESLQ", "DEHGE");
    sail("F2902", "2025-06-01", "DESLQ", "DEHGE");
    sail("X12", "2025-06-01", "DESLQ", "DEHGE");
    const std::vector<VoyageFamilyAudit> audits = voyage_number_audit(std::nullopt, db_);
    ASSERT_EQ(audits.size(), 2u);
    // The family with no gaps leaves missing_count at the aggregate's default.
    EXPECT_EQ(audits[0], (VoyageFamilyAudit{"29", std::string(HALLIG_FAMILY), "F2901", "F2902", 2, {}, true}));
    EXPECT_EQ(audits[1],
              (VoyageFamilyAudit{"30", std::string(FOEHR_FAMILY), "F3001", "F3004", 2, {"F3002", "F3003"}, false, 2}));
    EXPECT_EQ(to_json(audits[1]).dump(),
              R"({"family_code":"30","family":"Dagebüll – Wyk – Wittdün","first":"F3001","last":"F3004",)"
              R"("numbers":2,"missing":["F3002","F3003"],"complete":false,"missing_count":2})");
    EXPECT_TRUE(voyage_number_audit(frame::Date{2025, 6, 2}, db_).empty());
}

// "F0998" and "0998" both decode to 998, so that family counts only one number. Each family's
// numbers are written at the width of its greatest value: F998 at three digits, F1000 at four.
// This holds even though F01000 was stored with a leading zero.
TEST_F(VoyageNumbers, AuditWritesNumbersAtTheWidthOfTheGreatest) {
    // Written forms of one value collapse; the width comes from the value.
    sail("F0998", "2025-06-01", "DEDAG", "DEWYK");
    sail("0998", "2025-06-02", "DEDAG", "DEWYK");
    sail("F01000", "2025-06-01", "DEDAG", "DEWYK");
    const std::vector<VoyageFamilyAudit> audits = voyage_number_audit(std::nullopt, db_);
    ASSERT_EQ(audits.size(), 2u);
    EXPECT_EQ(audits[0], (VoyageFamilyAudit{"01", std::string(OTHER_SEQUENCE_FAMILY), "F1000", "F1000", 1, {}, true}));
    EXPECT_EQ(audits[1], (VoyageFamilyAudit{"09", std::string(OTHER_SEQUENCE_FAMILY), "F998", "F998", 1, {}, true}));
}

// F30 and F30000000000 share family "30". The greatest 64-bit value falls in family "92", on its
// own and with nothing missing.
TEST_F(VoyageNumbers, AuditOfFarApartNumbersListsOnlyTheFirstMissing) {
    sail("F30", "2025-06-01", "DEDAG", "DEWYK");
    sail("F30000000000", "2025-06-01", "DEDAG", "DEWYK");
    sail("F9223372036854775807", "2025-06-01", "DEDAG", "DEWYK");  // the greatest 64-bit value
    const std::vector<VoyageFamilyAudit> audits = voyage_number_audit(std::nullopt, db_);
    ASSERT_EQ(audits.size(), 2u);
    const VoyageFamilyAudit& far = audits[0];
    EXPECT_EQ(far.family_code, "30");
    // The first number is padded to the eleven digits of the family's greatest value.
    EXPECT_EQ(far.first, "F00000000030");
    EXPECT_EQ(far.last, "F30000000000");
    // There are 30000000000 − 30 + 1 = 29999999971 values in the span, and two of them are
    // present, leaving 29999999969 missing. That is more than 32 bits can hold.
    EXPECT_EQ(far.missing_count, 30000000000 - 30 + 1 - 2);
    // Only the first MAX_LISTED_MISSING_NUMBERS missing values are written out, while
    // missing_count stays exact.
    ASSERT_EQ(far.missing.size(), MAX_LISTED_MISSING_NUMBERS);
    EXPECT_EQ(far.missing.front(), "F00000000031");
    EXPECT_FALSE(far.complete);
    EXPECT_EQ(audits[1].missing_count, 0);
    EXPECT_TRUE(audits[1].complete);
}

// Connections are grouped by origin and destination, with DEIAM before DEWYK. The departures are
// the least and greatest clock as text, so "10:00" comes first and "9:05" last, because '1' sorts
// before '9'. The number must match as stored: "f3010" is not F3010.
TEST_F(VoyageNumbers, ConnectionsCompareClocksAsText) {
    sail("F3010", "2025-06-02", "DEDAG", "DEWYK", "9:05");
    sail("F3010", "2025-06-01", "DEDAG", "DEWYK", "10:00");
    sail("F3010", "2025-06-03", "DEDAG", "DEIAM", "11:15");
    sail("f3010", "2025-06-01", "DEDAG", "DEWYK", "7:00");  // another text: not this number
    const std::vector<VoyageConnection> connections = voyage_number_connections("F3010", std::nullopt, db_);
    EXPECT_EQ(connections, (std::vector<VoyageConnection>{
                               {"DEDAG", "DEIAM", 1, "2025-06-03", "2025-06-03", "11:15", "11:15"},
                               {"DEDAG", "DEWYK", 2, "2025-06-01", "2025-06-02", "10:00", "9:05"},
                           }));
    // From the second day on, the first day's 10:00 sailing drops out, leaving one DEWYK sailing.
    EXPECT_EQ(voyage_number_connections("F3010", frame::Date{2025, 6, 2}, db_),
              (std::vector<VoyageConnection>{
                  {"DEDAG", "DEIAM", 1, "2025-06-03", "2025-06-03", "11:15", "11:15"},
                  {"DEDAG", "DEWYK", 1, "2025-06-02", "2025-06-02", "9:05", "9:05"},
              }));
    EXPECT_EQ(to_json(connections[0]).dump(),
              R"({"origin":"DEDAG","destination":"DEIAM","sailing_count":1,"first_day":"2025-06-03",)"
              R"("last_day":"2025-06-03","first_departure":"11:15","last_departure":"11:15"})");
    // A number with no sailings gives an empty list rather than an error.
    EXPECT_TRUE(voyage_number_connections("F9999", std::nullopt, db_).empty());
}

}  // namespace
}  // namespace quellmar::core
