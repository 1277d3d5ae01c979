// The update check: version order, the decision rule with its countdown and
// messages, the state file, and the online attempt against a loopback HTTPS
// version file whose certificate comes from a throwaway CA.
#include "frame/update_check.hpp"

#include "frame/clock.hpp"
#include "frame/identity.hpp"
#include "support/loopback_http_server.hpp"
#include "support/loopback_https_server.hpp"
#include "support/sandbox.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <system_error>

namespace quellmar::frame {
namespace {

using Json = nlohmann::ordered_json;
using testing::DataRootSandbox;
using testing::LoopbackHttpServer;
using testing::LoopbackHttpsServer;
using testing::ScopedEnv;
using testing::TempFolder;
using ::testing::HasSubstr;
using ::testing::Not;

// The version every check treats as installed; the decisions below compare the latest version
// against it.
const std::string INSTALLED = "2.9.5";
const std::string DEFAULT_DOWNLOAD = "https://downloads.quellmar.test/seite";
// Fixed day for tests that pass the date in; the ISO date strings expected later in the stored
// state are this day formatted.
const Date DAY{2026, 3, 2};

// These helpers rebuild the exact user texts, so any change of wording in the code under test must
// be repeated here.
std::string current_message() { return "Die installierte Version ist aktuell."; }
std::string newer_message(const std::string& latest, int remaining) {
    return "Version " + latest + " ist verfügbar. Noch " + std::to_string(remaining) +
           " Tag(e) bis zur verbindlichen Aktualisierung.";
}
std::string blocked_message(const std::string& latest) {
    return "Version " + latest +
           " ist seit mindestens 7 Tagen bekannt. Vor der weiteren Nutzung ist die Aktualisierung erforderlich.";
}

// The cases show the rule: surrounding white space is ignored, each dot-separated piece is read as
// a number from its digits alone, so "3rc1" is 31 and "beta" is 0, an empty trailing piece still
// counts as 0, a longer list wins on a tie, and pieces beyond 64 bits still compare by value.
TEST(UpdateVersionOrder, ComparesPiecesAsNumbersOfAnyLength) {
    struct Case {
        std::string left;
        std::string right;
        std::strong_ordering expected;
    };
    const std::vector<Case> cases{
        {"2.10.0", "2.9.5", std::strong_ordering::greater},
        {"2.9", "2.9.0", std::strong_ordering::less},
        {"2.9.5", "2.9.5", std::strong_ordering::equal},
        {" 2.9.5\n", "2.9.5", std::strong_ordering::equal},
        {"2.09.5", "2.9.5", std::strong_ordering::equal},
        {"3rc1", "30", std::strong_ordering::greater},  // 31 against 30
        {"1.beta", "1.0", std::strong_ordering::equal},
        {"1.", "1", std::strong_ordering::greater},  // [1, 0] against [1]
        {"1.123456789012345678901234567890", "1.123456789012345678901234567889", std::strong_ordering::greater},
        {"1.99999999999999999999", "1.100000000000000000000", std::strong_ordering::less},
        {"18446744073709551616", "18446744073709551615", std::strong_ordering::greater},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.left + " <=> " + item.right);
        EXPECT_EQ(compare_versions(item.left, item.right), item.expected);
        // Every case is also checked swapped, so the order must be antisymmetric: "2.10.0" greater
        // than "2.9.5" means "2.9.5" is less than "2.10.0".
        const auto mirrored = item.expected == 0   ? std::strong_ordering::equal
                              : item.expected < 0 ? std::strong_ordering::greater
                                                  : std::strong_ordering::less;
        EXPECT_EQ(compare_versions(item.right, item.left), mirrored);
    }
}

// Settings every test of this file relies on: a data root of its own and a
// known download page.
class UpdateCheckTest : public ::testing::Test {
protected:
    // A data root of its own per test, so the state file and lock folder of one test never reach
    // another.
    DataRootSandbox sandbox_;
    // Fallback download page; the decisions expect it whenever the state has no non-empty
    // download_url.
    ScopedEnv download_{"QUELLMAR_UPDATE_DOWNLOAD_URL", DEFAULT_DOWNLOAD};
};

using UpdateDecisionRule = UpdateCheckTest;

// remaining_days is 7 minus the days since the first notice, floored at 0, and blocking starts at
// 7: day 3 gives 4 days left, and day 9 gives 0 and blocked.
TEST_F(UpdateDecisionRule, NewerVersionCountsDownToBlockedAfterSevenDays) {
    const Json state{{"latest_version", "2.10.0"}, {"first_notice_date", format_iso_date(DAY)}};
    for (int day = 0; day <= 9; ++day) {
        SCOPED_TRACE(day);
        const UpdateDecision decision = decision_from_state(INSTALLED, state, add_days(DAY, day));
        EXPECT_TRUE(decision.newer_available);
        EXPECT_EQ(decision.remaining_days, std::max(0, 7 - day));
        EXPECT_EQ(decision.blocked, day >= 7);
        EXPECT_EQ(decision.message, day >= 7 ? blocked_message("2.10.0") : newer_message("2.10.0", 7 - day));
    }
}

// The expected fields are, in order, checked, newer_available, blocked, latest_version,
// remaining_days, download_url, message and error.
TEST_F(UpdateDecisionRule, FieldsFollowTheStoredState) {
    struct Case {
        std::string name;
        Json state;
        UpdateDecision expected;
    };
    // later puts the first notice two days after today; week_ago is exactly seven days back, the
    // first day that blocks.
    const std::string later = format_iso_date(add_days(DAY, 2));
    const std::string week_ago = format_iso_date(add_days(DAY, -7));
    // The cases show that checked follows a non-empty last_successful_check, that a version no
    // newer than the installed one is still reported as latest but never counts down, and that a
    // missing, unreadable or future first notice leaves the full 7 days.
    const std::vector<Case> cases{
        {"empty state", Json::object(),
         {false, false, false, INSTALLED, 7, DEFAULT_DOWNLOAD, current_message(), ""}},
        {"same version, stale notice kept in the file",
         Json{{"latest_version", INSTALLED}, {"first_notice_date", week_ago}},
         {false, false, false, INSTALLED, 7, DEFAULT_DOWNLOAD, current_message(), ""}},
        {"older version online", Json{{"latest_version", "2.9"}},
         {false, false, false, "2.9", 7, DEFAULT_DOWNLOAD, current_message(), ""}},
        {"newer without a first notice is never blocked", Json{{"latest_version", "2.10.0"}},
         {false, true, false, "2.10.0", 7, DEFAULT_DOWNLOAD, newer_message("2.10.0", 7), ""}},
        {"unreadable first notice counts as none",
         Json{{"latest_version", "2.10.0"}, {"first_notice_date", "letzte Woche"}},
         {false, true, false, "2.10.0", 7, DEFAULT_DOWNLOAD, newer_message("2.10.0", 7), ""}},
        {"first notice in the future", Json{{"latest_version", "2.10.0"}, {"first_notice_date", later}},
         {false, true, false, "2.10.0", 7, DEFAULT_DOWNLOAD, newer_message("2.10.0", 7), ""}},
        {"stored address, check and error",
         Json{{"latest_version", "3.0"},
              {"first_notice_date", week_ago},
              {"download_url", "https://quellmar.test/neu"},
              {"last_successful_check", "2026-02-23T09:00:00+01:00"},
              {"last_error", "Zeitüberschreitung"}},
         {true, true, true, "3.0", 0, "https://quellmar.test/neu", blocked_message("3.0"), "Zeitüberschreitung"}},
        {"empty texts fall back", Json{{"latest_version", ""}, {"download_url", ""}, {"last_successful_check", ""}},
         {false, false, false, INSTALLED, 7, DEFAULT_DOWNLOAD, current_message(), ""}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // Comparing the JSON forms checks all eight fields at once and prints both sides on a
        // mismatch.
        EXPECT_EQ(to_json(decision_from_state(INSTALLED, item.state, DAY)), to_json(item.expected));
    }
}

TEST_F(UpdateDecisionRule, JsonFormKeepsFieldOrder) {
    // Json is an ordered_json, so dump shows the keys in the order to_json inserted them.
    const Json json = to_json(UpdateDecision{true, true, false, "2.10.0", 4, "https://x.test/", "M", ""});
    EXPECT_EQ(json.dump(),
              R"({"checked":true,"newer_available":true,"blocked":false,"latest_version":"2.10.0",)"
              R"("remaining_days":4,"download_url":"https://x.test/","message":"M","error":""})");
}

// require_work_allowed takes no date and works out today on its own, so the notice dates here are
// built from the real clock's local date, not from DAY.
TEST_F(UpdateDecisionRule, WorkGateRefusesOnlyWhenBlocked) {
    const auto state_path = sandbox_.path() / "update-state.json";
    const Date today = local_datetime(Clock::now()).date;
    write_update_state(state_path, Json{{"latest_version", "2.10.0"},
                                        {"first_notice_date", format_iso_date(add_days(today, -6))}});
    EXPECT_NO_THROW(require_work_allowed(INSTALLED, state_path));

    write_update_state(state_path, Json{{"latest_version", "2.10.0"},
                                        {"first_notice_date", format_iso_date(add_days(today, -7))},
                                        {"download_url", "https://quellmar.test/laden"}});
    EXPECT_TRUE(cached_update_decision(INSTALLED, state_path).blocked);
    try {
        require_work_allowed(INSTALLED, state_path);
        FAIL() << "no error";
    } catch (const UpdateRequired& error) {
        // The refusal text is the blocked message, a space, then the download URL from the state.
        EXPECT_EQ(std::string(error.what()), blocked_message("2.10.0") + " https://quellmar.test/laden");
    }
}

using UpdateStateFile = UpdateCheckTest;

// Content that is not JSON or not an object, and an empty or missing file, all read as an empty
// object, so callers need not tell these cases apart.
TEST_F(UpdateStateFile, UnusableContentReadsAsEmptyState) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"not JSON", "{kaputt"},
        {"an array", "[1, 2]"},
        {"a string", "\"2.10.0\""},
        {"empty", ""},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_update_state(sandbox_.folder().write("state.json", content)), Json::object());
    }
    EXPECT_EQ(read_update_state(sandbox_.path() / "fehlt.json"), Json::object());
    // A leading UTF-8 byte-order mark is skipped before parsing.
    EXPECT_EQ(read_update_state(sandbox_.folder().write("bom.json", "\xEF\xBB\xBF{\"a\": 1}")), (Json{{"a", 1}}));
}

TEST_F(UpdateStateFile, WrittenWithTwoSpacesRawUtf8AndFinalLineFeed) {
    // The parent folder does not exist yet; writing must create it.
    const auto path = sandbox_.path() / "neu" / "update-state.json";
    write_update_state(path, Json{{"last_error", "Fähre"}, {"extra", Json{{"n", 1}}}});
    // Two-space indent, "ä" kept as raw UTF-8 rather than escaped, insertion order kept and one
    // final line feed.
    EXPECT_EQ(testing::read_file(path), "{\n  \"last_error\": \"Fähre\",\n  \"extra\": {\n    \"n\": 1\n  }\n}\n");
}

// The online attempt against a version file on a loopback HTTPS server that
// the program trusts through QUELLMAR_CA_FILE, as it trusts the gateway.
class UpdateOnlineCheck : public UpdateCheckTest {
protected:
    // Declared before ca_ and info_ because their initialisers read the CA file and base URL of
    // this server; members are built in declaration order.
    LoopbackHttpsServer server_;
    ScopedEnv ca_{"QUELLMAR_CA_FILE", server_.ca_file().string()};
    // The address already has a query, so the check appends installation_id with "&", as the
    // request test expects.
    ScopedEnv info_{"QUELLMAR_UPDATE_INFO_URL", server_.base_url() + "/quellmar/version.json?kanal=stabil"};
    // Uses sandbox_, which the base class has already built.
    std::filesystem::path state_path_ = sandbox_.path() / "update-state.json";

    // Queues one 200 reply; tests queue one reply per request they expect the check to make.
    void serve_version_file(const std::string& body) {
        server_.push(LoopbackHttpServer::answer(200, "OK", body));
    }

    // An empty fetcher leaves the check to make its own HTTPS request, which reaches server_
    // through the environment set above; force skips the one-attempt-a-day rule.
    UpdateDecision check(const Date& today, bool force = false) {
        return check_for_updates(INSTALLED, UpdateCheckOptions{state_path_, today, {}, force});
    }

    Json stored() const { return read_update_state(state_path_); }
    std::string identity() const { return get_installation_id(); }
};

TEST_F(UpdateOnlineCheck, OneAttemptADayUnlessForced) {
    serve_version_file(R"({"latest_version": "2.10.0", "download_url": "https://quellmar.test/2.10"})");
    const UpdateDecision first = check(DAY);
    ASSERT_EQ(server_.requests().size(), 1u);
    // The installation identity goes out on the request only; the failure tests show it is masked
    // in everything stored.
    EXPECT_THAT(server_.requests()[0],
                HasSubstr("GET /quellmar/version.json?kanal=stabil&installation_id=" + identity() + " HTTP/1.1\r\n"));
    EXPECT_EQ(to_json(first), to_json(UpdateDecision{true, true, false, "2.10.0", 7, "https://quellmar.test/2.10",
                                                     newer_message("2.10.0", 7), ""}));
    const Json state = stored();
    // Both dates are DAY: the attempt date limits attempts to one per day and the first notice
    // starts the countdown.
    EXPECT_EQ(state["last_attempt_date"], "2026-03-02");
    EXPECT_EQ(state["first_notice_date"], "2026-03-02");
    EXPECT_EQ(state["last_error"], "");
    const auto stamp = parse_iso_datetime(state["last_successful_check"].get<std::string>());
    ASSERT_TRUE(stamp.has_value());
    EXPECT_TRUE(stamp->utc_offset_seconds.has_value());

    // The version file would now say otherwise; only a forced check sees it.
    serve_version_file(R"({"latest_version": "2.9.5"})");
    // The reply queued above is not fetched on the same day; the decision comes from the stored
    // state and matches the first one, and the forced check below takes that reply.
    EXPECT_EQ(to_json(check(DAY)), to_json(first));
    EXPECT_EQ(server_.requests().size(), 1u);

    const UpdateDecision forced = check(DAY, true);
    EXPECT_EQ(server_.requests().size(), 2u);
    EXPECT_FALSE(forced.newer_available);
    EXPECT_EQ(forced.message, current_message());
    // Once the online version is no longer newer, the first notice is removed, so a later newer
    // version starts a fresh countdown.
    EXPECT_FALSE(stored().contains("first_notice_date"));
}

TEST_F(UpdateOnlineCheck, EarliestNoticeStaysUntilTheVersionIsNoLongerNewer) {
    const std::string newer = R"({"latest_version": "2.10.0"})";
    serve_version_file(newer);
    EXPECT_EQ(check(DAY).remaining_days, 7);
    serve_version_file(newer);
    const UpdateDecision later = check(add_days(DAY, 3));
    EXPECT_EQ(later.remaining_days, 4);
    EXPECT_EQ(later.message, newer_message("2.10.0", 4));
    // A still newer version on day 7 does not restart the countdown: the first notice stays at
    // DAY, so the check blocks at once.
    serve_version_file(R"({"latest_version": "2.11.0"})");
    const UpdateDecision blocked = check(add_days(DAY, 7));
    EXPECT_TRUE(blocked.blocked);
    EXPECT_EQ(blocked.message, blocked_message("2.11.0"));
    EXPECT_EQ(stored()["first_notice_date"], "2026-03-02");
    EXPECT_THROW(require_work_allowed(INSTALLED, state_path_), UpdateRequired);

    serve_version_file(R"({"latest_version": "2.9.5"})");
    // Falling back to the installed version clears the notice, and remaining_days returns to the
    // full 7.
    const UpdateDecision back = check(add_days(DAY, 8));
    EXPECT_FALSE(back.blocked);
    EXPECT_EQ(back.remaining_days, 7);
    EXPECT_FALSE(stored().contains("first_notice_date"));
}

TEST_F(UpdateOnlineCheck, VersionFieldAndDownloadFallbacks) {
    struct Case {
        std::string body;
        std::string latest;
        std::string download_url;
    };
    // "version" is used when "latest_version" is missing or empty and is trimmed, and an empty
    // download_url falls back to the default page.
    const std::vector<Case> cases{
        {R"({"version": " 2.10.0 "})", "2.10.0", DEFAULT_DOWNLOAD},
        {R"({"latest_version": "", "version": "2.10.1", "download_url": ""})", "2.10.1", DEFAULT_DOWNLOAD},
        {R"({"latest_version": "3.0", "version": "2.10.1", "download_url": "https://q.test/3"})", "3.0",
         "https://q.test/3"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.body);
        serve_version_file(item.body);
        // Forced, because all cases run on the same day and each one must fetch.
        const UpdateDecision decision = check(DAY, true);
        EXPECT_EQ(decision.latest_version, item.latest);
        EXPECT_EQ(decision.download_url, item.download_url);
        EXPECT_EQ(decision.error, "");
        EXPECT_EQ(stored()["latest_version"], item.latest);
    }
}

TEST_F(UpdateOnlineCheck, FailureChangesOnlyAttemptDateAndErrorAndKeepsUnknownKeys) {
    // Unknown keys such as ui_hinweis and bemerkung must survive a failed check unchanged.
    const Json earlier{{"ui_hinweis", Json{{"gesehen", true}}},
                       {"latest_version", "2.9.7"},
                       {"download_url", "https://quellmar.test/alt"},
                       {"last_successful_check", "2026-02-27T08:00:00+01:00"},
                       {"last_error", ""},
                       {"last_attempt_date", "2026-02-27"},
                       {"first_notice_date", "2026-02-27"},
                       {"bemerkung", "Föhr"}};
    struct Case {
        std::string name;
        LoopbackHttpServer::Reply reply;
        std::string error;  // "<url>" stands for the request address as stored
    };
    const std::vector<Case> cases{
        {"no version", LoopbackHttpServer::answer(200, "OK", R"({"download_url": "https://q.test/"})"),
         "Die Online-Versionsdatei enthält keine Versionsnummer."},
        {"server error", LoopbackHttpServer::answer(503, "Service Unavailable", "{}"),
         "Die Online-Versionsdatei <url> antwortete mit dem HTTP-Status 503 Service Unavailable."},
        {"not found", LoopbackHttpServer::answer(404, "Not Found", R"({"latest_version": "9.9"})"),
         "Die Online-Versionsdatei <url> antwortete mit dem HTTP-Status 404 Not Found."},
        {"not JSON", LoopbackHttpServer::answer(200, "OK", "<html>"),
         "Die Online-Versionsdatei ist kein gültiges JSON."},
        {"not an object", LoopbackHttpServer::answer(200, "OK", R"(["2.10.0"])"),
         "Die Online-Versionsdatei enthält kein JSON-Objekt."},
    };
    // Stored messages carry the request address with the identity replaced by the literal
    // placeholder, never the real identity.
    const std::string stored_url =
        server_.base_url() + "/quellmar/version.json?kanal=stabil&installation_id=<installation_id>";
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        write_update_state(state_path_, earlier);
        server_.push(item.reply);
        const UpdateDecision decision = check(DAY);
        std::string expected_error = item.error;
        if (const auto at = expected_error.find("<url>"); at != std::string::npos)
            expected_error.replace(at, 5, stored_url);
        EXPECT_EQ(decision.error, expected_error);
        // On failure the decision keeps the last stored version instead of falling back to the
        // installed one.
        EXPECT_EQ(decision.latest_version, "2.9.7");
        Json expected = earlier;
        expected["last_error"] = expected_error;
        expected["last_attempt_date"] = "2026-03-02";
        EXPECT_EQ(stored(), expected);
    }
    EXPECT_THAT(testing::read_file(state_path_), Not(HasSubstr(identity())));
}

TEST_F(UpdateOnlineCheck, TimeoutIsRecordedWithoutTheIdentity) {
    // Queues a reply that, per the expected error below, sends no data within the short wait.
    server_.push(LoopbackHttpServer::Reply{"", true});
    // A fetcher with its own limits; the 300 ms is the no-data wait that the expected error text
    // quotes.
    const auto short_wait = [this](const std::string& url) {
        using namespace std::chrono_literals;
        platform::HttpsSession session(
            platform::HttpsOptions{platform::HttpsLimits{5s, 300ms}, server_.ca_file()});
        return session.get(url);
    };
    const UpdateDecision decision = check_for_updates(INSTALLED, UpdateCheckOptions{state_path_, DAY, short_wait, false});
    const std::string expected = "Von " + server_.base_url() +
                                 "/quellmar/version.json?kanal=stabil&installation_id=<installation_id> kamen 300 "
                                 "Millisekunden lang keine Daten.";
    EXPECT_EQ(decision.error, expected);
    EXPECT_EQ(stored()["last_error"], expected);
    EXPECT_EQ(stored()["last_attempt_date"], "2026-03-02");
    // The state has no successful check, so checked stays false.
    EXPECT_FALSE(decision.checked);
    EXPECT_THAT(testing::read_file(state_path_), Not(HasSubstr(identity())));
}

TEST_F(UpdateOnlineCheck, FollowsHttpsRedirectsOnly) {
    // A relative Location is followed on the same HTTPS server, which makes it a second request.
    server_.push(LoopbackHttpServer::answer(302, "Found", "", "Location: /neu/version.json\r\n"));
    serve_version_file(R"({"latest_version": "2.10.0"})");
    EXPECT_EQ(check(DAY).latest_version, "2.10.0");
    ASSERT_EQ(server_.requests().size(), 2u);
    EXPECT_THAT(server_.requests()[1], HasSubstr("GET /neu/version.json HTTP/1.1\r\n"));

    LoopbackHttpServer plain;
    plain.push(LoopbackHttpServer::answer(200, "OK", R"({"latest_version": "9.0"})"));
    server_.push(LoopbackHttpServer::answer(302, "Found", "",
                                            "Location: " + plain.base_url() + "/version.json\r\n"));
    // The next day, because a second attempt on DAY would be skipped by the daily limit; the
    // redirect to plain HTTP is refused before any request reaches the plain server.
    const UpdateDecision refused = check(add_days(DAY, 1));
    EXPECT_TRUE(plain.requests().empty());
    // The version stored by the first check stays.
    EXPECT_EQ(refused.latest_version, "2.10.0");
    EXPECT_THAT(refused.error, HasSubstr("nach " + plain.base_url() + "/version.json wurde abgelehnt"));
    EXPECT_THAT(refused.error, HasSubstr("installation_id=<installation_id>"));
}

TEST_F(UpdateOnlineCheck, UntrustedCertificateIsRecordedAsFailure) {
    // Without the extra CA file the throwaway CA is not trusted, so the TLS handshake fails and no
    // latest version is ever stored.
    ScopedEnv no_extra_ca{"QUELLMAR_CA_FILE", std::nullopt};
    serve_version_file(R"({"latest_version": "2.10.0"})");
    const UpdateDecision decision = check(DAY);
    EXPECT_THAT(decision.error, HasSubstr("wurde nicht anerkannt"));
    EXPECT_FALSE(stored().contains("latest_version"));
}

TEST_F(UpdateOnlineCheck, UnwritableStateFileFails) {
    // A file sits where the state file's folder must go, so writing the state fails; unlike
    // network errors, this is thrown instead of being recorded.
    sandbox_.folder().write("datei", "kein Ordner");
    serve_version_file(R"({"latest_version": "2.10.0"})");
    EXPECT_THROW(check_for_updates(INSTALLED, UpdateCheckOptions{sandbox_.path() / "datei" / "update-state.json", DAY, {}, false}),
                 std::system_error);
}

}  // namespace
}  // namespace quellmar::frame
