// The Credential Manager itself (Windows only; Wine keeps its own store in
// the test prefix): texts outside ASCII survive the UTF-16 blob, and a missing
// credential is told by the code 1168.
#ifdef _WIN32

#include "core/credentials/credential_store.hpp"
#include "frame/encoding.hpp"
#include "frame/errors.hpp"
#include "platform/secret_store.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quellmar::core {
namespace {

class CredentialManager : public ::testing::Test {
protected:
    // A target no real installation uses, different in every run.
    const std::string prefix_ = "QuellmarTest-" + frame::new_uuid4();
    std::string target(const std::string& name) const { return prefix_ + "-" + name; }

    void TearDown() override {
        for (const char* name : {"a", "b", "c"}) platform::delete_generic_credential_record(target(name));
    }
};

TEST_F(CredentialManager, RoundTripKeepsUmlautsAndCharactersOutsideTheBasicPlane) {
    // "Jörg Übel" / "Fähre🚢ß": 🚢 is a surrogate pair in UTF-16.
    const std::string user = "J\xC3\xB6rg \xC3\x9C" "bel";
    const std::string password = "F\xC3\xA4hre\xF0\x9F\x9A\xA2\xC3\x9F";
    write_generic_credential(target("a"), user, password);

    const Credential read = read_generic_credential(target("a"));
    EXPECT_EQ(read.user_name, user);
    EXPECT_EQ(read.password.view(), password);

    // 8 UTF-16 code units (the ship takes two), no terminating zero.
    const platform::GenericCredentialRecord record = platform::read_generic_credential_record(target("a"));
    EXPECT_EQ(record.blob.size(), 16u);
    EXPECT_EQ(record.type, 1u);
}

TEST_F(CredentialManager, SecondWriteReplacesUserAndPassword) {
    write_generic_credential(target("a"), "erster", "eins");
    write_generic_credential(target("a"), "zweiter", "zwei");
    const Credential read = read_generic_credential(target("a"));
    EXPECT_EQ(read.user_name, "zweiter");
    EXPECT_EQ(read.password.view(), "zwei");
}

TEST_F(CredentialManager, MissingCredentialFailsWith1168AndTolerantReadersGiveEmptyTexts) {
    try {
        read_generic_credential(target("a"));
        FAIL() << "read of a missing credential succeeded";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.code(), CREDENTIAL_NOT_FOUND);
    }
    EXPECT_EQ(credential_username(target("a")), "");
    const Credential values = credential_values(target("a"));
    EXPECT_EQ(values.user_name, "");
    EXPECT_EQ(values.password.view(), "");
}

TEST_F(CredentialManager, DeleteTellsWhetherSomethingWasStored) {
    write_generic_credential(target("a"), "nutzer", "geheim");
    EXPECT_TRUE(delete_generic_credential(target("a")));
    EXPECT_FALSE(delete_generic_credential(target("a")));
}

TEST_F(CredentialManager, ListingMatchesThePatternAndSkipsUndecodablePasswords) {
    write_generic_credential(target("a"), "anna", "kennwort-a");
    write_generic_credential(target("b"), "bernd", "kennwort-b");
    // Three bytes are no UTF-16LE text.
    platform::write_generic_credential_record(target("c"), "carla", "abc", "Quellmar");

    const auto listed = list_generic_credentials({prefix_ + "-*", "QuellmarTest-niemand-*"});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].user_name == "anna" ? listed[1].user_name : listed[0].user_name, "bernd");
    for (const auto& credential : listed) {
        EXPECT_EQ(credential.target, target(credential.user_name == "anna" ? "a" : "b"));
        EXPECT_EQ(credential.password.view(), credential.user_name == "anna" ? "kennwort-a" : "kennwort-b");
    }
}

}  // namespace
}  // namespace quellmar::core

#endif  // _WIN32
