// The Credential Manager's password blobs and listing merge, checked here on
// every system because the Windows build runs the same code.
#include "core/credentials/generic_credentials.hpp"

#include "frame/errors.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellmar::core {
namespace {

using namespace std::string_literals;

TEST(CredentialBlob, EncodesUtf16LittleEndianWithoutTerminatorAndDecodesBack) {
    struct Case {
        std::string password;
        std::string blob;
    };
    const std::vector<Case> cases = {
        {"A", "\x41\x00"s},
        {"Fähre", "\x46\x00\xE4\x00\x68\x00\x72\x00\x65\x00"s},
        {"𝄞", "\x34\xD8\x1E\xDD"s},
        {"Kennwort-ß😀",
         "\x4B\x00\x65\x00\x6E\x00\x6E\x00\x77\x00\x6F\x00\x72\x00\x74\x00\x2D\x00\xDF\x00\x3D\xD8\x00\xDE"s},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        const frame::SecretText blob = encode_password_blob(c.password);
        EXPECT_EQ(blob.reveal(), c.blob);
        const std::optional<frame::SecretText> decoded = decode_password_blob(blob.view());
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->reveal(), c.password);
    }
}

TEST(CredentialBlob, RejectsBytesThatAreNoUtf16) {
    const std::vector<std::string> blobs = {
        "\x41"s,                  // odd number of bytes
        "\x41\x00\x42"s,          // odd number of bytes after a whole unit
        "\x1E\xDD"s,              // low surrogate alone
        "\x34\xD8"s,              // high surrogate at the end
        "\x34\xD8\x41\x00"s,      // high surrogate followed by a plain unit
        "\x34\xD8\x34\xD8\x1E\xDD"s,  // two high surrogates in a row
    };
    for (const std::string& blob : blobs) {
        SCOPED_TRACE(testing::PrintToString(blob));
        EXPECT_FALSE(decode_password_blob(blob).has_value());
    }
}

TEST(CredentialBlob, RefusesAPasswordThatIsNoUtf8WithoutQuotingIt) {
    const std::string password = "geheim-\xFF-Kennwort";
    try {
        encode_password_blob(password);
        FAIL() << "no failure";
    } catch (const ValidationError& error) {
        EXPECT_THAT(error.what(), testing::Not(testing::HasSubstr("geheim")));
    }
}

platform::GenericCredentialRecord record(unsigned long type, std::string target, std::string user_name,
                                         std::string_view password) {
    return {type, std::move(target), std::move(user_name), std::string(encode_password_blob(password).view())};
}

struct Listed {
    std::string target;
    std::string user_name;
    std::string password;
    bool operator==(const Listed&) const = default;
};

std::vector<Listed> listed(std::vector<platform::GenericCredentialRecord> records) {
    std::vector<Listed> result;
    for (const ListedCredential& entry : merge_listed_credentials(records)) {
        result.push_back({entry.target, entry.user_name, entry.password.reveal()});
    }
    for (const platform::GenericCredentialRecord& each : records) EXPECT_TRUE(each.blob.empty());
    return result;
}

TEST(CredentialListing, KeepsOnlyCompleteGenericCredentials) {
    std::vector<platform::GenericCredentialRecord> records = {
        record(1, "Quellmar-Persoenliches-Konto", "anna", "kennwort-1"),
        record(2, "Quellmar-Domain", "bernd", "kennwort-2"),  // not generic
        record(1, "Quellmar-Ohne-Name", "", "kennwort-3"),
        record(1, "Quellmar-Ohne-Kennwort", "carla", ""),
        record(1, "", "dora", "kennwort-4"),
        {1, "Quellmar-Kaputt", "emil", "\x34\xD8"s},  // unpaired surrogate
        {1, "Quellmar-Ungerade", "frieda", "\x41\x00\x42"s},
        record(1, "MeineFaehre-Föhr", "gesa", "pässwört-😀"),
    };
    EXPECT_EQ(listed(std::move(records)), (std::vector<Listed>{
                                              {"Quellmar-Persoenliches-Konto", "anna", "kennwort-1"},
                                              {"MeineFaehre-Föhr", "gesa", "pässwört-😀"},
                                          }));
}

TEST(CredentialListing, ALaterTargetEqualUnderCaseFoldingReplacesTheEarlierInItsPlace) {
    std::vector<platform::GenericCredentialRecord> records = {
        record(1, "Quellmar-Straße", "anna", "eins"),
        record(1, "Quellmar-Zweites", "bernd", "zwei"),
        record(1, "QUELLMAR-STRASSE", "carla", "drei"),
        record(1, "quellmar-zweites", "", "leer"),  // skipped, so it replaces nothing
    };
    EXPECT_EQ(listed(std::move(records)), (std::vector<Listed>{
                                              {"QUELLMAR-STRASSE", "carla", "drei"},
                                              {"Quellmar-Zweites", "bernd", "zwei"},
                                          }));
}

}  // namespace
}  // namespace quellmar::core
