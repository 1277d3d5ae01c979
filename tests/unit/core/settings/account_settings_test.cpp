// save_account_settings against a recording credential store: which calls
// happen in which order, and what is left behind when a step fails.
#include "core/settings/account_settings.hpp"

#include "core/settings/settings_test_support.hpp"
#include "frame/errors.hpp"
#include "support/sandbox.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quellmar::core {
namespace {

namespace fs = std::filesystem;
using testing::DataRootSandbox;
using testing::read_file;
using testing_support::entries_below;

// Credential targets that SetUp writes into the record; every expected read and write in the call
// log names one of these two.
const std::string SCHEDULE = "Quellmar-Fahrplankonto";
const std::string BOOKING = "Quellmar-Persoenliches-Konto";
// Expected messages when a user name differs from the stored one and no password comes with it.
// There is one message per account, so a test can tell which check fired.
const std::string SCHEDULE_NAME_CHANGED = "Zum geänderten Fahrplan-Benutzernamen muss das Kennwort eingegeben werden.";
const std::string BOOKING_NAME_CHANGED = "Zum geänderten Buchungs-Benutzernamen muss das Kennwort eingegeben werden.";

// A credential store that logs each read and write, in order, into calls. It answers reads from
// stored_user_names. For any target in failing_targets it throws SystemError with code 5 after
// logging the write but before storing it, so a failed write leaves the old name in place.
class RecordingCredentials : public CredentialAccess {
public:
    // User name per target. A target missing from the map reads back as the empty string.
    std::map<std::string, std::string> stored_user_names;
    std::set<std::string> failing_targets;
    // Tests compare the whole vector, so the count and order of the "read X" and "write X user
    // password" entries both matter.
    std::vector<std::string> calls;

    std::string credential_username(std::string_view target) override {
        calls.push_back("read " + std::string(target));
        const auto it = stored_user_names.find(std::string(target));
        // An unknown target yields an empty name, which a change with an empty user name then
        // matches.
        return it == stored_user_names.end() ? std::string() : it->second;
    }
    void write_generic_credential(std::string_view target, std::string_view user_name,
                                  std::string_view password) override {
        calls.push_back("write " + std::string(target) + " " + std::string(user_name) + " " + std::string(password));
        if (failing_targets.contains(std::string(target))) {
            throw SystemError("Die Anmeldeinformation kann nicht gespeichert werden.", 5);
        }
        // Only reached when the write did not throw, so a later read sees the new name.
        stored_user_names[std::string(target)] = user_name;
    }
};

// Each test gets a fresh sandboxed data root holding a config file written by SetUp, plus a store
// that already knows both user names.
class SaveAccountSettings : public ::testing::Test {
protected:
    DataRootSandbox root;
    // Not passed to save_account_settings; the tests check that the call finds and rewrites this
    // file inside the sandboxed data root.
    fs::path file = root.path() / "faehre_config.json";
    RecordingCredentials credentials;

    void SetUp() override {
        // These names match the "fahrplan" and "anna" used in the changes below, so a change
        // carrying them counts as unchanged.
        credentials.stored_user_names = {{SCHEDULE, "fahrplan"}, {BOOKING, "anna"}};
        // The baseline record has 7 history days, a 60-minute interval, expert mode on and for-me
        // mode off. Tests that leave those fields out of the change expect them back.
        save_config(AccountConfig(SCHEDULE, BOOKING, 7, 60, true, false), file);
    }

    // The message of the failure, expecting one.
    std::string failure(const AccountSettingsChange& change) {
        // Any Error is caught and its text returned. If nothing throws, a non-fatal failure is
        // recorded and an empty string returned, so the caller's comparison fails too.
        try {
            save_account_settings(change, credentials);
        } catch (const Error& error) {
            return error.what();
        }
        ADD_FAILURE() << "no failure";
        return {};
    }
};

// Both names are read before anything is written, the schedule credential is written before the
// booking one, and the file comes last. The saved record takes 30 days from the change and keeps
// 60, true and false from the file.
TEST_F(SaveAccountSettings, ReadsBothNamesThenWritesScheduleThenBookingThenTheFile) {
    const AccountConfig saved = save_account_settings(
        {.schedule_username = "fahrplan2", .schedule_password = "pw-f", .booking_username = "berta",
         .booking_password = "pw-b", .booking_history_days = 30},
        credentials);
    EXPECT_EQ(credentials.calls, (std::vector<std::string>{"read " + SCHEDULE, "read " + BOOKING,
                                                           "write " + SCHEDULE + " fahrplan2 pw-f",
                                                           "write " + BOOKING + " berta pw-b"}));
    EXPECT_EQ(saved, AccountConfig(SCHEDULE, BOOKING, 30, 60, true, false));
    // The returned record and the file agree, so the result is what was written.
    EXPECT_EQ(load_config(file), saved);
}

// Names equal to the stored ones with no password cause only the two reads and no write. The other
// fields still flow from the change into the record: 0 days (the lower bound), 10 minutes, false,
// true.
TEST_F(SaveAccountSettings, AnEmptyPasswordWithTheStoredNameKeepsTheCredential) {
    const AccountConfig saved = save_account_settings(
        {.schedule_username = "fahrplan", .booking_username = "anna", .booking_history_days = 0,
         .watch_interval_minutes = 10, .expert_mode = false, .for_me_mode = true},
        credentials);
    EXPECT_EQ(credentials.calls, (std::vector<std::string>{"read " + SCHEDULE, "read " + BOOKING}));
    EXPECT_EQ(saved, AccountConfig(SCHEDULE, BOOKING, 0, 10, false, true));
    EXPECT_EQ(load_config(file), saved);
}

TEST_F(SaveAccountSettings, AChangedNameWithoutPasswordFailsBeforeAnythingIsWritten) {
    struct Case { AccountSettingsChange change; std::string expected; };
    // In order the cases are: a different booking name, one differing only in case (so the
    // comparison is case-sensitive), an empty name against the stored "anna", and two schedule
    // changes.
    const Case cases[] = {
        {{.schedule_username = "fahrplan", .booking_username = "berta", .booking_history_days = 7}, BOOKING_NAME_CHANGED},
        {{.schedule_username = "fahrplan", .booking_username = "Anna", .booking_history_days = 7}, BOOKING_NAME_CHANGED},
        {{.schedule_username = "fahrplan", .booking_username = "", .booking_history_days = 7}, BOOKING_NAME_CHANGED},
        // The schedule check comes first, even when the booking side would be written.
        {{.schedule_username = "neu", .booking_username = "berta", .booking_password = "pw", .booking_history_days = 7},
         SCHEDULE_NAME_CHANGED},
        {{.schedule_username = "neu", .booking_username = "berta", .booking_history_days = 7}, SCHEDULE_NAME_CHANGED},
    };
    // A snapshot of the file taken before the loop proves that no failing case rewrote it.
    const std::string before = read_file(file);
    for (const auto& c : cases) {
        // The log grows across calls, so each case starts from an empty one.
        credentials.calls.clear();
        EXPECT_EQ(failure(c.change), c.expected) << c.change.booking_username;
        // Both reads still happen before the check fails, and no write follows.
        EXPECT_EQ(credentials.calls, (std::vector<std::string>{"read " + SCHEDULE, "read " + BOOKING}));
        EXPECT_EQ(read_file(file), before);
    }
}

// Once the booking entry is erased, its stored name reads as empty. "anna" then counts as changed
// and needs a password, while an empty name matches and passes without one.
TEST_F(SaveAccountSettings, WithoutAStoredBookingCredentialOnlyAnEmptyNameMayGoWithoutPassword) {
    credentials.stored_user_names.erase(BOOKING);
    EXPECT_EQ(failure({.schedule_username = "fahrplan", .booking_username = "anna", .booking_history_days = 7}),
              BOOKING_NAME_CHANGED);

    // Clears the reads of the failed attempt so that only the second call is checked.
    credentials.calls.clear();
    save_account_settings({.schedule_username = "fahrplan", .booking_username = "", .booking_history_days = 9},
                          credentials);
    EXPECT_EQ(credentials.calls, (std::vector<std::string>{"read " + SCHEDULE, "read " + BOOKING}));
    // The save went through to the file with the change's 9 days.
    EXPECT_EQ(load_config(file).booking_history_days(), 9);
}

// A throwing credential write propagates its own message and stops the sequence. The file stays as
// before in both cases.
TEST_F(SaveAccountSettings, AFailingCredentialWriteStopsAtThatStep) {
    struct Case { std::string failing; std::vector<std::string> calls; };
    // If the schedule write fails, no booking write is attempted. If the booking write fails, the
    // schedule write already happened and appears in the log before it.
    const Case cases[] = {
        {SCHEDULE, {"read " + SCHEDULE, "read " + BOOKING, "write " + SCHEDULE + " neu pw-f"}},
        {BOOKING,
         {"read " + SCHEDULE, "read " + BOOKING, "write " + SCHEDULE + " neu pw-f", "write " + BOOKING + " berta pw-b"}},
    };
    const std::string before = read_file(file);
    for (const auto& c : cases) {
        credentials.calls.clear();
        // Replaced per case, so only the named target fails.
        credentials.failing_targets = {c.failing};
        EXPECT_EQ(failure({.schedule_username = "neu", .schedule_password = "pw-f", .booking_username = "berta",
                           .booking_password = "pw-b", .booking_history_days = 30}),
                  "Die Anmeldeinformation kann nicht gespeichert werden.");
        EXPECT_EQ(credentials.calls, c.calls) << c.failing;
        EXPECT_EQ(read_file(file), before) << c.failing;
    }
}

// 5000 days is above the 3650 limit. The check fires after the schedule credential was written but
// before the file is touched.
TEST_F(SaveAccountSettings, AnInvalidNewRecordLeavesTheWrittenCredentialsAndTheOldFile) {
    const std::string before = read_file(file);
    EXPECT_EQ(failure({.schedule_username = "neu", .schedule_password = "pw-f", .booking_username = "anna",
                       .booking_history_days = 5000}),
              "Die Zahl der sichtbaren vergangenen Tage muss zwischen 0 und 3650 liegen.");
    EXPECT_EQ(credentials.calls,
              (std::vector<std::string>{"read " + SCHEDULE, "read " + BOOKING, "write " + SCHEDULE + " neu pw-f"}));
    EXPECT_EQ(read_file(file), before);
    // Nothing is left beside the config file in the data root, such as a partly written copy.
    EXPECT_EQ(entries_below(root.path()), std::set<std::string>{"faehre_config.json"});

    // The earlier call stored "neu" for the schedule target, so "neu" without a password now
    // matches. This call fails on the interval of 15 instead, which is not an allowed value.
    EXPECT_EQ(failure({.schedule_username = "neu", .booking_username = "anna", .booking_history_days = 7,
                       .watch_interval_minutes = 15}),
              "Das Prüfintervall ist nicht freigegeben.");
    EXPECT_EQ(read_file(file), before);
}

// The targets come from change.config instead of the file. The schedule name "f" matches and has
// no password, so it is only read. The booking name "b" matches but carries a password, so a
// password alone causes a write.
TEST_F(SaveAccountSettings, AGivenRecordSuppliesTargetsAndTheDataRootFileReceivesTheResult) {
    // Returns the path of a file outside the config location, to show that it is left alone.
    const fs::path elsewhere = root.folder().write("anderswo/settings.json", "unchanged");
    credentials.stored_user_names = {{"Ziel-F", "f"}, {"Ziel-B", "b"}};
    const AccountConfig saved = save_account_settings(
        {.schedule_username = "f", .booking_username = "b", .booking_password = "pw", .booking_history_days = 3,
         .config = AccountConfig("Ziel-F", "Ziel-B", 7, 720, false, true)},
        credentials);
    EXPECT_EQ(credentials.calls, (std::vector<std::string>{"read Ziel-F", "read Ziel-B", "write Ziel-B b pw"}));
    // Days come from the change (3 replaces the record's 7). The interval of 720 and both flags
    // come from the given record.
    EXPECT_EQ(saved, AccountConfig("Ziel-F", "Ziel-B", 3, 720, false, true));
    // The result goes to the data-root file, not to any path tied to the given record.
    EXPECT_EQ(load_config(file), saved);
    EXPECT_EQ(read_file(elsewhere), "unchanged");
}

// With the file gone, the record is loaded as default_config(). Saving with the change's 7 days
// yields a record equal to the defaults, which is then written.
TEST_F(SaveAccountSettings, WithoutARecordTheSettingsFileIsLoadedFirst) {
    fs::remove(file);
    const AccountConfig saved = save_account_settings(
        {.schedule_username = "fahrplan", .booking_username = "anna", .booking_history_days = 7}, credentials);
    EXPECT_EQ(saved, default_config());
    EXPECT_EQ(load_config(file), default_config());

    // A file naming only the schedule target is refused with the booking-account error instead of
    // being filled in from the defaults.
    root.folder().write("faehre_config.json", "{\"schedule_credential_target\": \"S\"}");
    EXPECT_EQ(failure({.schedule_username = "fahrplan", .booking_username = "anna", .booking_history_days = 7}),
              "Das Buchungskonto ist nicht konfiguriert.");
}

// Passwords are meant to go only to the credential store. Every regular file under the data root
// is scanned for them after a save.
TEST_F(SaveAccountSettings, NoPasswordReachesAnyFileOfTheDataRoot) {
    const std::string schedule_password = "Fahrplan-Geheimnis-7f3a";
    // Mixes ASCII with multi-byte UTF-8 so that an escaped or re-encoded copy would differ from
    // the raw string.
    const std::string booking_password = "Buchung-Geheimnis-\xC3\xA4\xF0\x9F\x94\x91";
    save_account_settings({.schedule_username = "neu", .schedule_password = schedule_password,
                           .booking_username = "berta", .booking_password = booking_password,
                           .booking_history_days = 1},
                          credentials);
    // ASSERT stops here unless the save reached the file, so the scan below cannot pass on an
    // unwritten file.
    ASSERT_EQ(load_config(file).booking_history_days(), 1);
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
        if (!entry.is_regular_file()) continue;
        const std::string content = read_file(entry.path());
        EXPECT_EQ(content.find(schedule_password), std::string::npos) << entry.path();
        EXPECT_EQ(content.find(booking_password), std::string::npos) << entry.path();
        // Both passwords contain this word, so it also catches a password written in an escaped or
        // cut form, for example with the non-ASCII tail escaped in JSON.
        EXPECT_EQ(content.find("Geheimnis"), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace quellmar::core
