// Saving booked journeys: the identity by journey key, which columns a
// repeated save may change, and the source rows beside each journey.
#include "core/bookings/booking_journey_store.hpp"

#include "core/bookings/import_runs.hpp"
#include "core/database/database_test_support.hpp"
#include "core/database/journey_key.hpp"
#include "frame/iso_time.hpp"
#include "support/sandbox.hpp"

#include <gtest/gtest.h>

namespace quellmar::core {
namespace {

using testing::query_rows;
using testing::Rows;

// Each test gets a fresh sandbox as its data root, so the database file is absent at the start and
// a test can check whether a save created it at all.
struct BookingJourneyStoreTest : ::testing::Test {
    quellmar::testing::DataRootSandbox sandbox;
    std::filesystem::path db = sandbox.path() / "data" / "reservierer.sqlite3";

    // A baseline journey with a German short date and the spelling "Wyk (Föhr)"; the store is
    // expected to turn these into an ISO date and "Wyk / Föhr".
    static BookingJourneyInput journey() {
        BookingJourneyInput input;
        input.booking_number = "WDR-1";
        input.departure_date = "14.07.25";
        input.departure_time = "08:15";
        input.origin_name = "Dagebüll";
        input.destination_name = "Wyk (Föhr)";
        input.status = "Gebucht (online)";
        input.source_type = "online-readonly";
        input.source_ref = "meineFähre / Meine Buchungen";
        input.source_label = "Online angezeigt";
        return input;
    }

    // Rows come back in insertion order by id, with every column as text, so is_return and active
    // are compared as "0" or "1".
    Rows journeys() {
        return query_rows(db, "SELECT booking_number, departure_date, departure_time, origin_name, destination_name, "
                              "status, is_return, active FROM booking_journeys ORDER BY id");
    }
    // journey_id is the id of the journey row the source belongs to; with one journey in the table
    // it reads "1".
    Rows sources() {
        return query_rows(db, "SELECT journey_id, source_type, source_ref, source_label FROM booking_sources ORDER BY id");
    }
};

// A date with a time after it is not an accepted form, so the save returns false before touching
// the database: the file is not created and the journey key is empty.
TEST_F(BookingJourneyStoreTest, UnreadableDateWritesNothing) {
    BookingJourneyInput input = journey();
    input.departure_date = "14.07.25 08:00";
    EXPECT_FALSE(save_booking_journey(input, db));
    EXPECT_FALSE(std::filesystem::exists(db));
    EXPECT_EQ(booking_journey_key(input), "");
}

// The stored row keeps the booking number as given, holds 2025-07-14 instead of 14.07.25 and "Wyk
// / Föhr" instead of "Wyk (Föhr)"; the key is built from these normalised values, and the input's
// key equals the stored one.
TEST_F(BookingJourneyStoreTest, StoresIsoDateAndNormalisedNamesUnderTheirKey) {
    BookingJourneyInput input = journey();
    input.is_return = true;
    ASSERT_TRUE(save_booking_journey(input, db));
    EXPECT_EQ(journeys(), (Rows{{"WDR-1", "2025-07-14", "08:15", "Dagebüll", "Wyk / Föhr", "Gebucht (online)", "1", "1"}}));
    const std::string key = journey_key("WDR-1", "2025-07-14", "08:15", "Dagebüll", "Wyk / Föhr");
    EXPECT_EQ(booking_journey_key(input), key);
    EXPECT_EQ(query_rows(db, "SELECT journey_key FROM booking_journeys"), (Rows{{key}}));
    EXPECT_EQ(sources(), (Rows{{"1", "online-readonly", "meineFähre / Meine Buchungen", "Online angezeigt"}}));
}

TEST_F(BookingJourneyStoreTest, RepeatedSaveChangesOnlyStatusActiveAndImportTime) {
    BookingJourneyInput first = journey();
    first.active = false;
    ASSERT_TRUE(save_booking_journey(first, db));
    {
        // The marker value lets the later check prove that the repeated save rewrote imported_at;
        // the inner scope closes the connection before the next save opens its own.
        ClosingConnection connection = connect_db(db);
        connection.execute("UPDATE booking_journeys SET imported_at = 'alt'");
    }

    // Other letter case, other date form, other return flag: the same journey.
    BookingJourneyInput second = journey();
    // Case, date form and return flag differ from the first save, yet all resolve to the same key,
    // so this save updates the existing row instead of adding a second one.
    second.booking_number = "wdr-1";
    second.departure_date = "2025-07-14";
    second.origin_name = "DAGEBÜLL";
    second.destination_name = "wyk / föhr";
    second.status = "Storniert?";
    second.is_return = true;
    second.active = true;
    ASSERT_TRUE(save_booking_journey(second, db));
    // Number, date, time, names and is_return keep the first save's values; status takes the new
    // text and active rises from 0 to 1.
    EXPECT_EQ(journeys(), (Rows{{"WDR-1", "2025-07-14", "08:15", "Dagebüll", "Wyk / Föhr", "Storniert?", "0", "1"}}));
    EXPECT_NE(query_rows(db, "SELECT imported_at FROM booking_journeys"), (Rows{{"alt"}}));

    // Active stays when an inactive save follows: the larger value wins.
    BookingJourneyInput third = journey();
    third.active = false;
    ASSERT_TRUE(save_booking_journey(third, db));
    // Status still follows the latest save, back to "Gebucht (online)", while active stays 1.
    EXPECT_EQ(query_rows(db, "SELECT active, status FROM booking_journeys"), (Rows{{"1", "Gebucht (online)"}}));
}

// Source rows are identified by type and reference: a new label on an existing pair updates that
// row, while a new reference or a new type each add a row, giving three rows for the one journey.
TEST_F(BookingJourneyStoreTest, OneSourceRowPerTypeAndReference) {
    ASSERT_TRUE(save_booking_journey(journey(), db));
    BookingJourneyInput relabelled = journey();
    relabelled.source_label = "Neu angezeigt";
    ASSERT_TRUE(save_booking_journey(relabelled, db));
    BookingJourneyInput other_ref = journey();
    other_ref.source_ref = "Bestätigung per Mail";
    ASSERT_TRUE(save_booking_journey(other_ref, db));
    BookingJourneyInput other_type = journey();
    other_type.source_type = "manual";
    ASSERT_TRUE(save_booking_journey(other_type, db));

    EXPECT_EQ(sources(), (Rows{{"1", "online-readonly", "meineFähre / Meine Buchungen", "Neu angezeigt"},
                               {"1", "online-readonly", "Bestätigung per Mail", "Online angezeigt"},
                               {"1", "manual", "meineFähre / Meine Buchungen", "Online angezeigt"}}));
}

// With no runs the result is empty; among runs of the asked type the later finish time wins over
// the later insert, and the manual run is ignored although it finished later.
TEST_F(BookingJourneyStoreTest, ImportRunsLatestByFinishTimeThenId) {
    EXPECT_FALSE(last_import_finished_at("online-readonly", db));
    save_import_run(ImportRun{"online-readonly", "meineFähre", "s", "2026-07-14T10:00:00+02:00", 3, 2, "n"}, db);
    save_import_run(ImportRun{"online-readonly", "meineFähre", "s", "2026-07-14T09:00:00+02:00", 0, 0, ""}, db);
    save_import_run(ImportRun{"manual", "x", "s", "2026-07-15T09:00:00+02:00", 0, 0, ""}, db);
    EXPECT_EQ(last_import_finished_at("online-readonly", db), "2026-07-14T10:00:00+02:00");
    // A run saved with an empty finish time is stamped on save; as the fourth insert it has id 4,
    // and its stored text must parse as an ISO date-time.
    save_import_run(ImportRun{"online-readonly", "meineFähre", "s", "", 0, 0, ""}, db);
    const Rows stamped = query_rows(db, "SELECT finished_at FROM import_runs WHERE id = 4");
    ASSERT_EQ(stamped.size(), 1u);
    EXPECT_TRUE(frame::parse_iso_datetime(stamped[0][0])) << stamped[0][0];
    // The counters and note of the first run are stored exactly as passed.
    EXPECT_EQ(query_rows(db, "SELECT records_seen, journeys_saved, note FROM import_runs WHERE id = 1"),
              (Rows{{"3", "2", "n"}}));
}

}  // namespace
}  // namespace quellmar::core
