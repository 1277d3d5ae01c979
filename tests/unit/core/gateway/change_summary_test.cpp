// Change detection between two fetches of one departure: identities, the
// fields that count as changed and the German summary built from them.
#include "core/gateway/change_summary.hpp"

#include "frame/errors.hpp"

#include <gtest/gtest.h>

namespace quellmar::core {
namespace {

using nlohmann::ordered_json;

// Base row with fields in the order departure, arrival, duration, vessel code, vessel name, voyage
// number, status code and status text. The text "frei" equals the label that status code OK reads
// as.
SailingFields departure() {
    return SailingFields{"09:00", "09:45", 45, "UAL", "Uthlande", "", "OK", "frei"};
}

// `change` edits a copy of the base row, and `expected` is the summary that copy must produce.
struct DescriptionCase {
    const char* name;
    void (*change)(SailingFields&);
    const char* expected;
};

class ChangeDescription : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(ChangeDescription, DescribesTheChangedFields) {
    const SailingFields old_row = departure();
    SailingFields new_row = old_row;
    // The parameter edits only the new row, so the changed fields are exactly what that case
    // altered.
    GetParam().change(new_row);
    const std::vector<std::string_view> changed = changed_fields(old_row, new_row);
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(change_description(old_row, new_row, changed), GetParam().expected);
}

// Each field is compared as text, so "9:00" differs from "09:00". A status-code change is shown
// with the labels of both codes, and it takes the place of a status-text change made at the same
// time. The code is read with case and blanks ignored: " ok " reads as "frei". An unknown code is
// shown as given. Other fields are named after the status, in field order.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeDescription,
    ::testing::Values(
        DescriptionCase{"code_and_text", [](SailingFields& r) { r.status_code = "OVB"; r.status = "ausgebucht"; },
                        "Geändert: Kfz-Buchbarkeit von „frei“ zu „ausgebucht“"},
        DescriptionCase{"unknown_code_stays_as_given", [](SailingFields& r) { r.status_code = "xy1"; },
                        "Geändert: Kfz-Buchbarkeit von „frei“ zu „xy1“"},
        DescriptionCase{"code_read_forgivingly", [](SailingFields& r) { r.status_code = " ok "; },
                        "Geändert: Kfz-Buchbarkeit von „frei“ zu „frei“"},
        DescriptionCase{"empty_code", [](SailingFields& r) { r.status_code = ""; },
                        "Geändert: Kfz-Buchbarkeit von „frei“ zu „“"},
        DescriptionCase{"text_only", [](SailingFields& r) { r.status = "Wenige Plätze"; },
                        "Geändert: Anbieter-Meldung von „frei“ zu „Wenige Plätze“"},
        DescriptionCase{"arrival_and_vessel", [](SailingFields& r) { r.arrival_time = "09:50"; r.vessel_name = "Schleswig-Holstein"; },
                        "Geändert: Ankunft, Schiff"},
        DescriptionCase{"labels_follow_the_status",
                        [](SailingFields& r) { r.voyage_number = "F12"; r.status_code = "OVB"; r.duration_min = 50; r.departure_time = "9:00"; },
                        "Geändert: Kfz-Buchbarkeit von „frei“ zu „ausgebucht“, Abfahrt, Dauer, Fahrtnummer"},
        DescriptionCase{"vessel_code", [](SailingFields& r) { r.vessel_code = "SHO"; }, "Geändert: Schiffscode"}),
    [](const ::testing::TestParamInfo<DescriptionCase>& info) { return info.param.name; });

// DEP30 and OVB both read "ausgebucht", but the code change is still reported, even though both
// labels are the same.
TEST(ChangeDescription, BothSoldOutCodesReadAlike) {
    SailingFields old_row = departure();
    old_row.status_code = "DEP30";
    SailingFields new_row = old_row;
    new_row.status_code = "OVB";
    EXPECT_EQ(change_description(old_row, new_row, changed_fields(old_row, new_row)),
              "Geändert: Kfz-Buchbarkeit von „ausgebucht“ zu „ausgebucht“");
}

// An empty old status text is written as "ohne Angabe", not as empty quotes.
TEST(ChangeDescription, EmptyOldStatusTextReadsAsWithoutStatement) {
    SailingFields old_row = departure();
    old_row.status = "";
    SailingFields new_row = old_row;
    new_row.status = "frei";
    EXPECT_EQ(change_description(old_row, new_row, changed_fields(old_row, new_row)),
              "Geändert: Anbieter-Meldung von „ohne Angabe“ zu „frei“");
}

TEST(ChangedFields, IdenticalRowsHaveNone) {
    EXPECT_TRUE(changed_fields(departure(), departure()).empty());
}

// A non-empty voyage number is the identity, flagged true. Without one the departure time is used,
// flagged false. The flag keeps a number that reads "09:00" apart from a 09:00 departure. With a
// number, moving the departure keeps the identity.
TEST(SailingIdentity, VoyageNumberWinsAndNeverEqualsATime) {
    SailingFields timed = departure();
    SailingFields numbered = departure();
    numbered.voyage_number = "09:00";
    EXPECT_EQ(sailing_identity(timed), (SailingIdentity{false, "09:00"}));
    EXPECT_EQ(sailing_identity(numbered), (SailingIdentity{true, "09:00"}));
    EXPECT_NE(sailing_identity(timed), sailing_identity(numbered));

    SailingFields moved = numbered;
    moved.departure_time = "09:30";
    EXPECT_EQ(sailing_identity(moved), sailing_identity(numbered));
}

// Strings are kept untrimmed ("7:05 ", " "). Null and false become empty. The number 1234 becomes
// "1234". Duration 45.9 is cut to 45. An empty vessel_code falls back to `vessel`.
TEST(NormalizeSailing, ObjectValues) {
    const ordered_json row = ordered_json::parse(R"({
        "date": "2030-01-01", "departure_time": "7:05 ", "arrival_time": null, "duration_min": 45.9,
        "vessel_code": "", "vessel": "UAL", "vessel_name": false, "voyage_number": 1234,
        "status_code": "OK", "status": " "})");
    EXPECT_EQ(normalize_sailing(row), (SailingFields{"7:05 ", "", 45, "UAL", "", "1234", "OK", " "}));
}

// A missing or empty duration gives 0. An integer string is parsed. A fraction is cut toward zero,
// so -3.7 gives -3. A string that is not a plain integer throws ValidationError.
TEST(NormalizeSailing, DurationForms) {
    const std::vector<std::pair<ordered_json, std::int64_t>> cases{
        {ordered_json::object(), 0},
        {{{"duration_min", ""}}, 0},
        {{{"duration_min", 0}}, 0},
        {{{"duration_min", "50"}}, 50},
        {{{"duration_min", -3.7}}, -3},
    };
    for (const auto& [row, expected] : cases) {
        EXPECT_EQ(normalize_sailing(row).duration_min, expected) << row.dump();
    }
    EXPECT_THROW(normalize_sailing(ordered_json{{"duration_min", "45 min"}}), ValidationError);
    EXPECT_THROW(normalize_sailing(ordered_json{{"duration_min", "4.5"}}), ValidationError);
}

TEST(NormalizeSailing, ExplicitVesselCodeWinsOverVessel) {
    EXPECT_EQ(normalize_sailing(ordered_json{{"vessel_code", "SHO"}, {"vessel", "UAL"}}).vessel_code, "SHO");
}

}  // namespace
}  // namespace quellmar::core
