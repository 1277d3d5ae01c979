// The offer of stored logins as booking account: which listed credentials
// pass, in which order, and that the store itself is never needed for it.
#include "core/credentials/credential_discovery.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <tuple>

#include "frame/errors.hpp"

namespace quellmar::core {
namespace {

constexpr std::string_view BOOKING = "Quellmar-Persoenliches-Konto";
constexpr std::string_view SCHEDULE = "Quellmar-Fahrplankonto";

using Row = std::tuple<std::string, std::string, std::string>;  // target, user name, password

std::vector<ListedCredential> listing(const std::vector<Row>& rows) {
    std::vector<ListedCredential> listed;
    for (const auto& [target, user, password] : rows) {
        listed.push_back({target, user, frame::SecretText(password)});
    }
    return listed;
}

std::vector<CredentialCandidate> offer(const std::vector<Row>& rows) {
    const auto listed = listing(rows);
    return select_booking_candidates(listed, BOOKING, SCHEDULE);
}

TEST(SelectBookingCandidates, SingleCredentialRules) {
    struct Case {
        const char* name;
        Row row;
        bool offered;
    };
    const std::vector<Case> cases{
        {"personal login", {"MeineFaehre-Privat", "anna@example.org", "pw"}, true},
        {"no @ in the user name", {"MeineFaehre-Privat", "anna", "pw"}, false},
        {"empty password", {"MeineFaehre-Privat", "anna@example.org", ""}, false},
        {"empty user name", {"MeineFaehre-Privat", "", "pw"}, false},
        {"service word", {"MeineFaehre-Service", "anna@example.org", "pw"}, false},
        {"admin in capitals", {"MEINEFAEHRE-ADMIN", "anna@example.org", "pw"}, false},
        {"Fahrplan in any case", {"Quellmar-FAHRPLAN-alt", "anna@example.org", "pw"}, false},
        {"fahrzeit", {"MeineFaehre-Fahrzeiten", "anna@example.org", "pw"}, false},
        {"https address", {"MeineFaehre-https://portal", "anna@example.org", "pw"}, false},
        {"dienst", {"MeineFaehre-Dienstkonto", "anna@example.org", "pw"}, false},
        {"registr", {"Quellmar-Registrierung", "anna@example.org", "pw"}, false},
        {"operator", {"MeineFaehre-Operator", "anna@example.org", "pw"}, false},
        {"booking target itself", {std::string(BOOKING), "anna@example.org", "pw"}, false},
        {"booking target in other case", {"quellmar-persoenliches-konto", "anna@example.org", "pw"}, false},
        {"schedule target", {std::string(SCHEDULE), "anna@example.org", "pw"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto candidates = offer({c.row});
        if (c.offered) {
            ASSERT_EQ(1u, candidates.size());
            EXPECT_EQ(std::get<0>(c.row), candidates[0].target);
            EXPECT_EQ(std::get<1>(c.row), candidates[0].username);
        } else {
            EXPECT_TRUE(candidates.empty());
        }
    }
}

TEST(SelectBookingCandidates, ScheduleUserNamesAreNeverOffered) {
    // Stored under the schedule target, under a Fahrplan target, or under one
    // containing fahrzeit: the same user name elsewhere is not offered.
    const std::vector<std::vector<Row>> listings{
        {{std::string(SCHEDULE), "Plan@Example.org", "pw"}, {"MeineFaehre-Privat", "plan@example.org", "pw"}},
        {{"MeineFaehre-Fahrplan", "plan@example.org", "pw"}, {"MeineFaehre-Privat", "PLAN@example.org", "pw"}},
        {{"Quellmar-fahrzeit", "plan@example.org", "pw"}, {"MeineFaehre-Privat", "plan@example.org", "pw"}},
        {{std::string(BOOKING), "plan@example.org", "pw"}, {"MeineFaehre-Privat", "plan@example.org", "pw"}},
    };
    for (const auto& rows : listings) {
        SCOPED_TRACE(std::get<0>(rows[0]));
        EXPECT_TRUE(offer(rows).empty());
    }
    // Without a password the schedule entry does not mark its user name.
    const auto candidates =
        offer({{std::string(SCHEDULE), "plan@example.org", ""}, {"MeineFaehre-Privat", "plan@example.org", "pw"}});
    ASSERT_EQ(1u, candidates.size());
    EXPECT_EQ("MeineFaehre-Privat", candidates[0].target);
}

TEST(SelectBookingCandidates, OnePerUserNameInFoldedOrder) {
    const auto candidates = offer({
        {"Quellmar-Zweitkonto", "zora@example.org", "pw"},
        {"MeineFaehre-b", "Anna@Example.org", "pw"},
        {"MeineFaehre-A", "anna@example.org", "pw"},
        {"meinefaehre-c", "ANNA@EXAMPLE.ORG", "pw"},
        {"MeineFaehre-Straße", "bert@example.org", "pw"},
        {"MeineFaehre-STRASSE", "bert@example.org", "pw2"},
    });
    const std::vector<CredentialCandidate> expected{
        {"MeineFaehre-A", "anna@example.org"},
        // "straße" folds to "strasse": equal keys keep the listing's order.
        {"MeineFaehre-Straße", "bert@example.org"},
        {"Quellmar-Zweitkonto", "zora@example.org"},
    };
    EXPECT_EQ(expected, candidates);
}

TEST(SelectBookingCandidates, SortsByCodePointsNotLocale) {
    const auto candidates = offer({
        {"MeineFaehre-1", "émile@example.org", "pw"},
        {"MeineFaehre-2", "zoe@example.org", "pw"},
    });
    ASSERT_EQ(2u, candidates.size());
    EXPECT_EQ("zoe@example.org", candidates[0].username);  // 'z' < U+00E9
    EXPECT_EQ("émile@example.org", candidates[1].username);
}

TEST(CandidateJson, FieldOrder) {
    const auto json = to_json(CredentialCandidate{"MeineFaehre-Privat", "anna@example.org"});
    EXPECT_EQ(R"({"target":"MeineFaehre-Privat","username":"anna@example.org"})", json.dump());
}

// Outside Windows the store lists nothing, so only the refusals can be seen
// here; they must come before anything is read from or written to the store.
class CredentialImportKeyring : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("QUELLMAR_TEST_KEYRING")) {
            GTEST_SKIP() << "needs the throwaway keyring of scripts/with-test-keyring.sh";
        }
        std::random_device random;
        const std::string tag = std::to_string(random()) + "-" + std::to_string(random());
        booking_ = "Quellmar-Test-Buchung-" + tag;
        source_ = "MeineFaehre-Test-Privat-" + tag;
    }
    void TearDown() override {
        delete_generic_credential(booking_);
        delete_generic_credential(source_);
    }
    AccountConfig config() const { return AccountConfig("Quellmar-Test-Fahrplan", booking_); }

    std::string booking_;
    std::string source_;
};

TEST_F(CredentialImportKeyring, CompleteBookingAccountOffersNothing) {
    write_generic_credential(booking_, "anna@example.org", "geheim");
    EXPECT_TRUE(booking_credential_candidates(config()).empty());
}

TEST_F(CredentialImportKeyring, TargetNotOfferedIsRefusedAndNothingIsCopied) {
    write_generic_credential(source_, "anna@example.org", "geheim");
    for (const std::string& target : {source_, std::string(), booking_}) {
        SCOPED_TRACE(target);
        try {
            import_booking_credential(target, config());
            ADD_FAILURE() << "imported";
        } catch (const ValidationError& error) {
            EXPECT_STREQ("Der ausgewählte Windows-Kennworteintrag ist nicht mehr verfügbar.", error.what());
        }
    }
    EXPECT_EQ("", credential_username(booking_));
    EXPECT_EQ("anna@example.org", credential_username(source_));
}

}  // namespace
}  // namespace quellmar::core
