// Expected conversions were checked against Python 3.11's int(), str() and
// truth test, which the settings file of earlier versions was read with.
#include "core/settings/account_config.hpp"

#include "core/settings/settings_test_support.hpp"
#include "frame/errors.hpp"
#include "support/sandbox.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace quellmar::core {
namespace {

namespace fs = std::filesystem;
using testing::DataRootSandbox;
using testing::read_file;
using testing_support::entries_below;
using testing_support::with_platform_line_ends;

// The exact bytes that a default or canonical save produces: two-space indent, members in record
// order and a trailing newline. Tests compare files against it only after with_platform_line_ends
// has adapted the line ends.
const std::string DEFAULT_FILE =
    "{\n"
    "  \"schedule_credential_target\": \"Quellmar-Fahrplankonto\",\n"
    "  \"booking_credential_target\": \"Quellmar-Persoenliches-Konto\",\n"
    "  \"booking_history_days\": 7,\n"
    "  \"watch_interval_minutes\": 1440,\n"
    "  \"expert_mode\": false,\n"
    "  \"for_me_mode\": false\n"
    "}\n";

// These are the messages validate throws, one per rule, checked in this order: schedule target,
// booking target, equal targets, days, interval.
const std::string NO_SCHEDULE = "Das Fahrplankonto ist nicht konfiguriert.";
const std::string NO_BOOKING = "Das Buchungskonto ist nicht konfiguriert.";
const std::string SAME_TARGETS = "Fahrplan- und Buchungskonto müssen verschiedene Windows-Anmeldeinformationsziele sein.";
const std::string BAD_DAYS = "Die Zahl der sichtbaren vergangenen Tage muss zwischen 0 und 3650 liegen.";
const std::string BAD_INTERVAL = "Das Prüfintervall ist nicht freigegeben.";

// The message of the ValidationError thrown by the call, or "" when none.
template <typename Call>
std::string validation_message(Call&& call) {
    // Only ValidationError is caught, so any other exception type escapes and fails the test
    // instead of counting as no error.
    try {
        call();
    } catch (const ValidationError& error) {
        return error.what();
    }
    return {};
}

// Each test gets its own data root, so config_path() and the load_config and save_config calls
// without a path all resolve to file inside it.
class SettingsFile : public ::testing::Test {
protected:
    DataRootSandbox root;
    fs::path file = root.path() / "faehre_config.json";

    // Writes content verbatim over the settings file and returns its path; inside a loop, each
    // case's write replaces the previous case's content.
    fs::path write(const std::string& content) { return root.folder().write("faehre_config.json", content); }
};

TEST(AccountConfigValidate, ReportsTheFirstBrokenRuleInOrder) {
    struct Case { AccountConfig config; std::string expected; };
    // The arguments are schedule target, booking target, days, interval, expert flag, for-me flag.
    // Rows with days -1 and interval 15 break several rules at once, so only the first check that
    // fails may report. For example, ("S", "", -1, 15) must give NO_BOOKING, not BAD_DAYS.
    const Case cases[] = {
        {AccountConfig("S", "B"), ""},
        {AccountConfig("S", "s"), ""},  // letter case counts
        {AccountConfig("S", "B", 0), ""},
        {AccountConfig("S", "B", 3650, 10, true, true), ""},
        {AccountConfig("", "", -1, 15), NO_SCHEDULE},
        {AccountConfig("S", "", -1, 15), NO_BOOKING},
        {AccountConfig("Konto", "Konto", -1, 15), SAME_TARGETS},
        {AccountConfig("S", "B", -1, 15), BAD_DAYS},
        {AccountConfig("S", "B", 3651), BAD_DAYS},
        {AccountConfig("S", "B", 7, 15), BAD_INTERVAL},
        {AccountConfig("S", "B", 7, 0), BAD_INTERVAL},
        {AccountConfig("S", "B", 7, -1440), BAD_INTERVAL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validation_message([&] { c.config.validate(); }), c.expected) << ::testing::PrintToString(c.config);
    }
    // The allowed intervals form a fixed list, not a range: 90 lies between 60 and 120 and still
    // fails, and so does 2880, which is above 1440.
    for (const int minutes : {1440, 720, 360, 180, 120, 60, 30, 20, 10}) {
        EXPECT_NO_THROW(AccountConfig("S", "B", 7, minutes).validate()) << minutes;
    }
    for (const int minutes : {1, 5, 15, 90, 2880}) {
        EXPECT_EQ(validation_message([&] { AccountConfig("S", "B", 7, minutes).validate(); }), BAD_INTERVAL) << minutes;
    }
}

TEST(AccountConfigDefaults, RecordAndDefaultConfigCarryTheDocumentedValues) {
    // Omitted constructor arguments default to 7 days, 1440 minutes and both flags off.
    EXPECT_EQ(AccountConfig("S", "B"), AccountConfig("S", "B", 7, 1440, false, false));
    EXPECT_EQ(default_config(), AccountConfig("Quellmar-Fahrplankonto", "Quellmar-Persoenliches-Konto", 7, 1440));
}

// A missing settings file is not an error: the first load writes the defaults to the data root and
// returns them.
TEST_F(SettingsFile, FirstLoadCreatesTheDefaultFileInTheDataRoot) {
    EXPECT_EQ(config_path(), file);
    EXPECT_EQ(load_config(), default_config());
    EXPECT_EQ(read_file(file), with_platform_line_ends(DEFAULT_FILE));
}

TEST_F(SettingsFile, FirstLoadCreatesMissingFolders) {
    const fs::path nested = root.path() / "a" / "b" / "settings.json";
    // Given an explicit path, load_config creates the missing folders a and b before it writes the
    // defaults.
    EXPECT_EQ(load_config(nested), default_config());
    EXPECT_EQ(read_file(nested), with_platform_line_ends(DEFAULT_FILE));
}

// Each case puts one member after two valid targets.
TEST_F(SettingsFile, ConvertsNumbersAndFlagsLikeTheEarlierVersions) {
    struct Case { std::string member; AccountConfig expected; };
    // Strings are trimmed and may carry a plus sign. Floats truncate toward zero, so -0.9 gives 0,
    // which passes the 0..3650 check. true and false count as 1 and 0. Flags follow truthiness:
    // any non-empty string (even "false"), non-empty container or non-zero number is true, while
    // null, 0, 0.0 and empty containers are false.
    const Case cases[] = {
        {"\"booking_history_days\": \"14\"", AccountConfig("S", "B", 14)},
        {"\"booking_history_days\": \" 14\\n\"", AccountConfig("S", "B", 14)},
        {"\"booking_history_days\": \"+14\"", AccountConfig("S", "B", 14)},
        {"\"booking_history_days\": 7.9", AccountConfig("S", "B", 7)},
        {"\"booking_history_days\": -0.9", AccountConfig("S", "B", 0)},
        {"\"booking_history_days\": 3650.99", AccountConfig("S", "B", 3650)},
        {"\"booking_history_days\": true", AccountConfig("S", "B", 1)},
        {"\"booking_history_days\": false", AccountConfig("S", "B", 0)},
        {"\"booking_history_days\": 0", AccountConfig("S", "B", 0)},
        {"\"watch_interval_minutes\": \"60\"", AccountConfig("S", "B", 7, 60)},
        {"\"watch_interval_minutes\": 10.5", AccountConfig("S", "B", 7, 10)},
        {"\"expert_mode\": \"false\"", AccountConfig("S", "B", 7, 1440, true)},
        {"\"expert_mode\": \"0\"", AccountConfig("S", "B", 7, 1440, true)},
        {"\"expert_mode\": [0]", AccountConfig("S", "B", 7, 1440, true)},
        {"\"expert_mode\": {\"a\": 0}", AccountConfig("S", "B", 7, 1440, true)},
        {"\"expert_mode\": 0.1", AccountConfig("S", "B", 7, 1440, true)},
        {"\"expert_mode\": true", AccountConfig("S", "B", 7, 1440, true)},
        {"\"for_me_mode\": -1", AccountConfig("S", "B", 7, 1440, false, true)},
        {"\"for_me_mode\": false", AccountConfig("S", "B")},
        {"\"for_me_mode\": null", AccountConfig("S", "B")},
        {"\"for_me_mode\": 0", AccountConfig("S", "B")},
        {"\"for_me_mode\": 0.0", AccountConfig("S", "B")},
        {"\"for_me_mode\": \"\"", AccountConfig("S", "B")},
        {"\"for_me_mode\": []", AccountConfig("S", "B")},
        {"\"for_me_mode\": {}", AccountConfig("S", "B")},
        {"\"unknown\": [1, {\"x\": null}]", AccountConfig("S", "B")},
    };
    for (const auto& c : cases) {
        // Both targets are valid and different, so only the member under test can change the
        // result, and an unknown key leaves the defaults untouched.
        write("{\"schedule_credential_target\": \"S\", \"booking_credential_target\": \"B\", " + c.member + "}");
        EXPECT_EQ(load_config(), c.expected) << c.member;
    }
}

TEST_F(SettingsFile, TurnsTargetValuesIntoText) {
    struct Case { std::string value; std::string expected; };
    // Non-string targets become text: an integer as written, 45.0 with its fraction kept, 1e16 as
    // 1e+16, true as True, and arrays and objects as compact JSON without spaces.
    const Case cases[] = {
        {"\"F\\u00e4hre \\\"S\\u00fcd\\\"\"", "Fähre \"Süd\""},
        {"\" \"", " "},
        {"42", "42"},
        {"-3", "-3"},
        {"45.0", "45.0"},
        {"1e16", "1e+16"},
        {"true", "True"},
        {"[1, \"a\"]", "[1,\"a\"]"},
        {"{\"k\": 1}", "{\"k\":1}"},
    };
    for (const auto& c : cases) {
        write("{\"schedule_credential_target\": " + c.value + ", \"booking_credential_target\": \"B\"}");
        EXPECT_EQ(load_config().schedule_credential_target(), c.expected) << c.value;
    }
}

TEST_F(SettingsFile, MissingOrEmptyLikeTargetsFailAsNotConfigured) {
    struct Case { std::string content; std::string expected; };
    // Absent, null, false, 0, an empty string and an empty array all count as not configured.
    // Equality is checked after conversion to text, so 7 and "7" clash. The check after the loop
    // shows that letter case counts.
    const Case cases[] = {
        {"{\"schedule_credential_target\": \"S\"}", NO_BOOKING},
        {"{\"booking_credential_target\": \"B\"}", NO_SCHEDULE},
        {"{}", NO_SCHEDULE},
        {"{\"schedule_credential_target\": null, \"booking_credential_target\": \"B\"}", NO_SCHEDULE},
        {"{\"schedule_credential_target\": false, \"booking_credential_target\": \"B\"}", NO_SCHEDULE},
        {"{\"schedule_credential_target\": 0, \"booking_credential_target\": \"B\"}", NO_SCHEDULE},
        {"{\"schedule_credential_target\": \"\", \"booking_credential_target\": \"B\"}", NO_SCHEDULE},
        {"{\"schedule_credential_target\": \"S\", \"booking_credential_target\": []}", NO_BOOKING},
        {"{\"schedule_credential_target\": \"Konto\", \"booking_credential_target\": \"Konto\"}", SAME_TARGETS},
        {"{\"schedule_credential_target\": 7, \"booking_credential_target\": \"7\"}", SAME_TARGETS},
    };
    for (const auto& c : cases) {
        write(c.content);
        EXPECT_EQ(validation_message([] { load_config(); }), c.expected) << c.content;
    }
    write("{\"schedule_credential_target\": \"Konto\", \"booking_credential_target\": \"KONTO\"}");
    EXPECT_EQ(load_config(), AccountConfig("Konto", "KONTO"));
}

TEST_F(SettingsFile, RefusesValuesThatAreNoWholeNumber) {
    // Both numeric keys must reject each value as not a whole number: null, fractional or
    // non-numeric strings, underscores, full-width digits, containers, and 2^63 as an integer, as
    // an exponent or as a string, because it no longer fits a signed 64-bit integer.
    const std::string values[] = {
        "null", "\"7.9\"", "\"\"", "\" \"", "\"sieben\"", "\"1_000\"", "\"\\uff11\\uff14\"",  // full-width 14
        "[]", "[7]", "{}", "9223372036854775808", "1e19", "\"9223372036854775808\"",
    };
    for (const char* key : {"booking_history_days", "watch_interval_minutes"}) {
        for (const auto& value : values) {
            write("{\"schedule_credential_target\": \"S\", \"booking_credential_target\": \"B\", \"" +
                  std::string(key) + "\": " + value + "}");
            // The message names the file's full path and puts the key in German low-high quotation
            // marks.
            EXPECT_EQ(validation_message([] { load_config(); }),
                      "In der Einstellungsdatei " + file.string() + " ist \u201E" + key + "\u201C keine ganze Zahl.")
                << key << " " << value;
        }
    }
}

TEST_F(SettingsFile, ValuesOutsideTheAllowedRangeFailValidation) {
    struct Case { std::string member; std::string expected; };
    // Conversion comes before the range checks: -1.5 truncates to -1 and false becomes 0 minutes,
    // so these fail validation rather than conversion.
    const Case cases[] = {
        {"\"booking_history_days\": -1", BAD_DAYS},
        {"\"booking_history_days\": \"-1\"", BAD_DAYS},
        {"\"booking_history_days\": -1.5", BAD_DAYS},
        {"\"booking_history_days\": 5000", BAD_DAYS},
        {"\"booking_history_days\": 3651", BAD_DAYS},
        {"\"watch_interval_minutes\": 15", BAD_INTERVAL},
        {"\"watch_interval_minutes\": -10", BAD_INTERVAL},
        {"\"watch_interval_minutes\": false", BAD_INTERVAL},
    };
    for (const auto& c : cases) {
        write("{\"schedule_credential_target\": \"S\", \"booking_credential_target\": \"B\", " + c.member + "}");
        EXPECT_EQ(validation_message([] { load_config(); }), c.expected) << c.member;
    }
}

TEST_F(SettingsFile, ReadsAnyLayoutWithOrWithoutByteOrderMark) {
    const AccountConfig expected("Fähre", "B", 30, 20, true, false);
    const std::string body =
        "{\"watch_interval_minutes\":20,\r\n\t\"expert_mode\" : true ,\"booking_history_days\":30,"
        "\"booking_credential_target\":\"B\",\"schedule_credential_target\":\"F\xC3\xA4hre\"}\r\n";
    // The second pass prepends a UTF-8 byte order mark, which must be skipped before parsing.
    for (const std::string& prefix : {std::string(), std::string("\xEF\xBB\xBF")}) {
        write(prefix + body);
        EXPECT_EQ(load_config(), expected) << prefix.size();
    }
}

TEST_F(SettingsFile, AFailingLoadLeavesTheFileAsItWas) {
    struct Case { std::string content; std::string expected; };
    const Case cases[] = {
        {"{\n  \"a\": }", "Die Einstellungsdatei " + file.string() + " enthält kein gültiges JSON (Zeile 2, Spalte 8)."},
        {"", "Die Einstellungsdatei " + file.string() + " enthält kein gültiges JSON (Zeile 1, Spalte 1)."},
        {"\xEF\xBB\xBF", "Die Einstellungsdatei " + file.string() + " enthält kein gültiges JSON (Zeile 1, Spalte 1)."},
        {"{\"schedule_credential_target\": \"S\xFF\"}",
         "Die Einstellungsdatei " + file.string() + " enthält kein gültiges JSON (Zeile 1, Spalte 34)."},
        {"{\"a\": NaN}", "Die Einstellungsdatei " + file.string() + " enthält kein gültiges JSON (Zeile 1, Spalte 7)."},
        {"{\"booking_history_days\": 1e400}",
         "Die Einstellungsdatei " + file.string() + " enthält eine Zahl außerhalb des darstellbaren Bereichs."},
        {"[1, 2]", "Die Einstellungsdatei " + file.string() + " enthält kein JSON-Objekt."},
        {"\"text\"", "Die Einstellungsdatei " + file.string() + " enthält kein JSON-Objekt."},
        {"null", "Die Einstellungsdatei " + file.string() + " enthält kein JSON-Objekt."},
        {"{\"schedule_credential_target\": \"S\", \"booking_credential_target\": \"B\", \"booking_history_days\": null}",
         "In der Einstellungsdatei " + file.string() + " ist \u201Ebooking_history_days\u201C keine ganze Zahl."},
        {"{\"schedule_credential_target\": \"S\", \"booking_credential_target\": \"B\", \"booking_history_days\": 5000}",
         BAD_DAYS},
        {"{\"schedule_credential_target\": \"S\"}", NO_BOOKING},
    };
    for (const auto& c : cases) {
        write(c.content);
        // The time is taken before loading, so the check below proves that no rewrite happened,
        // not just that the content is equal.
        const auto before = fs::last_write_time(file);
        EXPECT_EQ(validation_message([] { load_config(); }), c.expected) << c.content;
        EXPECT_EQ(read_file(file), c.content);
        EXPECT_EQ(fs::last_write_time(file), before);
        // No temporary or backup file may be left next to the settings file.
        EXPECT_EQ(entries_below(root.path()), std::set<std::string>{"faehre_config.json"});
    }
}

TEST_F(SettingsFile, AnUnreadableFileFailsWithoutBeingReplaced) {
    // A non-empty folder takes the file's place. Reading must fail with std::system_error, and the
    // missing-file path must not create defaults over it.
    fs::create_directories(file / "inside");
    try {
        load_config();
        ADD_FAILURE() << "a folder in place of the file was read";
    } catch (const std::system_error& error) {
        // rfind with position 0 returns 0 only when the message starts with the expected prefix;
        // the system error text after it is not compared.
        EXPECT_EQ(std::string(error.what()).rfind("Die Einstellungsdatei " + file.string() + " kann nicht gelesen werden", 0),
                  0u)
            << error.what();
    }
    EXPECT_EQ(entries_below(root.path()), (std::set<std::string>{"faehre_config.json", "faehre_config.json/inside"}));
}

TEST_F(SettingsFile, SaveWritesTheCanonicalFormByteForByte) {
    // The string literal is split after \xBC so that the hex escape does not swallow the following
    // d. The target covers quotes, a backslash, a tab, control bytes 0x01 and 0x7F, a four-byte
    // UTF-8 sequence and a slash.
    const AccountConfig config("F\xC3\xA4hre \"S\xC3\xBC" "d\"\\ \t\x01\x7F\xF0\x9F\x98\x80/", "B", 3650, 10, true, false);
    save_config(config, file);
    // json.dumps(..., indent=2, ensure_ascii=False) + "\n"
    EXPECT_EQ(read_file(file), with_platform_line_ends(
                                   "{\n"
                                   "  \"schedule_credential_target\": \"F\xC3\xA4hre \\\"S\xC3\xBC" "d\\\"\\\\ \\t\\u0001\x7F\xF0\x9F\x98\x80/\",\n"
                                   "  \"booking_credential_target\": \"B\",\n"
                                   "  \"booking_history_days\": 3650,\n"
                                   "  \"watch_interval_minutes\": 10,\n"
                                   "  \"expert_mode\": true,\n"
                                   "  \"for_me_mode\": false\n"
                                   "}\n"));
    // Loading the saved file gives back an equal record, so escaping and parsing agree in both
    // directions.
    EXPECT_EQ(load_config(file), config);
}

TEST_F(SettingsFile, SaveDropsUnknownKeysAndCreatesFolders) {
    write("{\"legacy_account\": \"x\", \"booking_credential_target\": \"Quellmar-Persoenliches-Konto\","
          " \"schedule_credential_target\": \"Quellmar-Fahrplankonto\", \"zzz\": 1}");
    // Loading drops legacy_account and zzz. Saving writes only the six known members, in fixed
    // order, whatever order the input had.
    save_config(load_config());
    EXPECT_EQ(read_file(file), with_platform_line_ends(DEFAULT_FILE));

    const fs::path nested = root.path() / "neu" / "faehre_config.json";
    save_config(default_config(), nested);
    EXPECT_EQ(read_file(nested), with_platform_line_ends(DEFAULT_FILE));
}

TEST_F(SettingsFile, AnInvalidRecordIsNeverWritten) {
    // Validation runs before anything touches the disk, so a rejected record creates no file.
    EXPECT_EQ(validation_message([&] { save_config(AccountConfig("S", "B", 7, 15), file); }), BAD_INTERVAL);
    EXPECT_FALSE(fs::exists(file));

    write("{\"old\": true}");
    EXPECT_EQ(validation_message([&] { save_config(AccountConfig("S", "S"), file); }), SAME_TARGETS);
    EXPECT_EQ(read_file(file), "{\"old\": true}");
    EXPECT_EQ(entries_below(root.path()), std::set<std::string>{"faehre_config.json"});
}

TEST_F(SettingsFile, SaveReplacesTheFileInsteadOfRewritingIt) {
    write("old content");
    // A second name for the old file: rewriting in place would change it too.
    fs::create_hard_link(file, root.path() / "old-link");
    save_config(default_config(), file);
    EXPECT_EQ(read_file(file), with_platform_line_ends(DEFAULT_FILE));
    // The link still holds the old bytes, so the save put a new file under the name instead of
    // truncating the file both names shared.
    EXPECT_EQ(read_file(root.path() / "old-link"), "old content");
    EXPECT_EQ(entries_below(root.path()), (std::set<std::string>{"faehre_config.json", "old-link"}));
}

TEST_F(SettingsFile, AFailedReplaceLeavesNoTemporaryFile) {
    fs::create_directories(file / "inside");  // a folder with content cannot be replaced by a file
    EXPECT_THROW(save_config(default_config(), file), std::system_error);
    // The save failed, yet only the original entries remain, so nothing it wrote along the way was
    // left behind.
    EXPECT_EQ(entries_below(root.path()), (std::set<std::string>{"faehre_config.json", "faehre_config.json/inside"}));
}

}  // namespace
}  // namespace quellmar::core
