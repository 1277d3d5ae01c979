// The two-entry layout over an in-memory item store that can fail on any
// change: whatever step of a write fails, the target must still read as a
// whole credential, the old one or the new one.
#include "core/credentials/secret_item_layout.hpp"

#include "frame/errors.hpp"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace quellmar::core {
namespace {

using Items = std::map<std::pair<std::string, std::string>, std::string>;

// Map-backed SecretItems whose write and erase share one change counter, so a test can make
// exactly the n-th change throw and see what a multi-step write leaves behind. Reads are never
// counted and never fail.
class MemoryItems final : public SecretItems {
public:
    Items items;
    // The counter starts at 0, so -1 never matches it and no change fails by default.
    int failing_change = -1;  // which write or erase fails, counted from 0

    // Returns nullopt only when the (service, account) key is absent; an entry stored as an empty
    // string is still found.
    std::optional<frame::SecretText> read(std::string_view service, std::string_view account) override {
        const auto found = items.find({std::string(service), std::string(account)});
        if (found == items.end()) return std::nullopt;
        return frame::SecretText(found->second);
    }
    // The third argument is ignored. The counter runs before the assignment, so a write that
    // throws leaves the map unchanged.
    void write(std::string_view service, std::string_view account, std::string_view,
               std::string_view secret) override {
        count_change();
        items[{std::string(service), std::string(account)}] = secret;
    }
    // Counted even when there is nothing to erase; returns whether an entry was removed.
    bool erase(std::string_view service, std::string_view account) override {
        count_change();
        return items.erase({std::string(service), std::string(account)}) > 0;
    }

private:
    void count_change() {
        // Compares and then increments. With failing_change 1, the first change passes as 0, the
        // second matches 1 and throws, and every later change passes again.
        if (changes_++ == failing_change) throw SystemError("Der Schlüsselbund ist ausgefallen.", 9);
    }
    int changes_ = 0;
};

// Entries are seeded under SERVICE while the layout functions get TARGET, so these tests expect
// the layout to find the target's items under this service name.
const std::string SERVICE = "Ostrevan.Quellmar:Quellmar-Persoenliches-Konto";
const std::string TARGET = "Quellmar-Persoenliches-Konto";

TEST(CredentialLayout, AWriteFailingAtAnyStepLeavesTheOldOrTheNewCredential) {
    struct Case {
        std::string old_user;
        std::string new_user;
    };
    const std::vector<Case> cases = {{"alt", "neu"}, {"gleich", "gleich"}};
    for (const Case& c : cases) {
        // Indexes 0, 1 and 2 make each of the first three changes of a write fail in turn; if a
        // write makes fewer changes, a higher index lets it complete.
        for (int failing_change = 0; failing_change < 3; ++failing_change) {
            SCOPED_TRACE(c.new_user + " failing change " + std::to_string(failing_change));
            MemoryItems store;
            // Old state: the __username__ entry names the user, and an entry keyed by that user
            // name holds the password.
            store.items = {{{SERVICE, "__username__"}, c.old_user}, {{SERVICE, c.old_user}, "altes-Kennwort"}};
            store.failing_change = failing_change;
            // The SystemError is the planned failure and is swallowed; the read below decides the
            // test.
            try {
                write_item_credential(store, TARGET, c.new_user, "neues-Kennwort");
            } catch (const SystemError&) {
            }
            // Must not throw. A pair left half-written, so that it cannot be read, fails the test
            // here.
            const Credential now = read_item_credential(store, TARGET);
            const std::pair<std::string, std::string> pair{now.user_name, now.password.reveal()};
            // In the gleich case old and new user are equal, so only the password tells the old
            // credential from the new one.
            EXPECT_TRUE(pair == std::make_pair(c.old_user, std::string("altes-Kennwort")) ||
                        pair == std::make_pair(c.new_user, std::string("neues-Kennwort")))
                << pair.first << " / " << pair.second;
        }
    }
}

// Besides rewriting __username__ and writing the new user's password entry, the write removes the
// old user's entry. It keeps an unrelated account of the same service (verwaist) and the same
// account under another service.
TEST(CredentialLayout, AWriteEndsWithExactlyTheTwoEntriesOfTheNewUser) {
    MemoryItems store;
    const std::string other = "Ostrevan.Quellmar:Quellmar-Domain";
    store.items = {{{SERVICE, "__username__"}, "alt"},
                   {{SERVICE, "alt"}, "altes-Kennwort"},
                   {{SERVICE, "verwaist"}, "bleibt"},
                   {{other, "alt"}, "anderes-Ziel"}};
    write_item_credential(store, TARGET, "neu", "neues-Kennwort");
    EXPECT_EQ(store.items, (Items{{{SERVICE, "__username__"}, "neu"},
                                  {{SERVICE, "neu"}, "neues-Kennwort"},
                                  {{SERVICE, "verwaist"}, "bleibt"},
                                  {{other, "alt"}, "anderes-Ziel"}}));
}

TEST(CredentialLayout, ReadsOnlyAPairOfUserNameAndPasswordEntry) {
    struct Case {
        const char* name;
        Items items;
        bool found;
    };
    // Only the first two cases are readable: the user name entry must be non-empty and name an
    // existing password entry, whose value may itself be empty.
    const std::vector<Case> cases = {
        {"both entries", {{{SERVICE, "__username__"}, "anna"}, {{SERVICE, "anna"}, "kennwort"}}, true},
        {"stored empty password", {{{SERVICE, "__username__"}, "anna"}, {{SERVICE, "anna"}, ""}}, true},
        {"no user name entry", {{{SERVICE, "anna"}, "kennwort"}}, false},
        {"empty user name", {{{SERVICE, "__username__"}, ""}, {{SERVICE, ""}, "kennwort"}}, false},
        {"no password entry", {{{SERVICE, "__username__"}, "anna"}, {{SERVICE, "bernd"}, "kennwort"}}, false},
        {"other target only", {{{SERVICE + "-2", "__username__"}, "anna"}, {{SERVICE + "-2", "anna"}, "x"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryItems store;
        store.items = c.items;
        if (c.found) {
            EXPECT_EQ(read_item_credential(store, TARGET).user_name, "anna");
            continue;
        }
        try {
            read_item_credential(store, TARGET);
            ADD_FAILURE() << "no failure";
        } catch (const SystemError& error) {
            // Each unreadable case reports CREDENTIAL_NOT_FOUND with a message that names the
            // target, not the service.
            EXPECT_EQ(error.code(), CREDENTIAL_NOT_FOUND);
            EXPECT_STREQ(error.what(), "Kein gespeicherter Zugang für Quellmar-Persoenliches-Konto gefunden.");
        }
        // Delete reports false on these half-pairs and leaves even their stray entries in place.
        EXPECT_FALSE(delete_item_credential(store, TARGET));
        EXPECT_EQ(store.items, c.items);
    }
}

TEST(CredentialLayout, DeleteRemovesBothEntriesOfTheTargetOnly) {
    MemoryItems store;
    const std::string other = "Ostrevan.Quellmar:Quellmar-Domain";
    store.items = {{{SERVICE, "__username__"}, "anna"},
                   {{SERVICE, "anna"}, "kennwort"},
                   {{other, "__username__"}, "anna"},
                   {{other, "anna"}, "kennwort"}};
    // Both entries under SERVICE are removed, the identical pair under the other service stays,
    // and a second delete finds nothing.
    EXPECT_TRUE(delete_item_credential(store, TARGET));
    EXPECT_EQ(store.items, (Items{{{other, "__username__"}, "anna"}, {{other, "anna"}, "kennwort"}}));
    EXPECT_FALSE(delete_item_credential(store, TARGET));
}

}  // namespace
}  // namespace quellmar::core
