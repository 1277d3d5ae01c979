// The credential store against the throwaway gnome-keyring of
// scripts/with-test-keyring.sh (never a developer's own keyring), with the items
// checked through libsecret's search; and once on a bus without a Secret Service.
#include "core/credentials/credential_store.hpp"

#include "frame/errors.hpp"
#include "platform/process_runner.hpp"
#include "support/sandbox.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <type_traits>

namespace quellmar::core {
namespace {

using quellmar::testing::ScopedEnv;
using quellmar::testing::TempFolder;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

constexpr const char* UNAVAILABLE =
    "Der sichere Schlüsselbund dieses Systems ist nicht verfügbar. "
    "Installieren Sie das Quellmar-Paket vollständig.";
constexpr const char* MISSING_FIELDS = "Ziel, Benutzername und Kennwort müssen ausgefüllt sein.";
constexpr const char* CHILD_VARIABLE = "QUELLMAR_CREDENTIAL_TEST_CHILD";

const SecretSchema* generic_schema() {
    static const SecretSchema schema = [] {
        SecretSchema value{};
        value.name = "org.freedesktop.Secret.Generic";
        value.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        value.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        value.attributes[1] = {"username", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return value;
    }();
    return &schema;
}

using Attributes = std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)>;

Attributes service_attributes(const std::string& service) {
    Attributes table(g_hash_table_new(g_str_hash, g_str_equal), &g_hash_table_unref);
    g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    return table;
}

void check_no_error(GError* error) {
    if (!error) return;
    const std::string message = error->message;
    g_error_free(error);
    FAIL() << message;
}

// Every item of the keyring under the service, account name -> secret.
std::map<std::string, std::string> keyring_items(const std::string& service) {
    std::map<std::string, std::string> result;
    GError* error = nullptr;
    const auto flags =
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    GList* found = secret_service_search_sync(nullptr, generic_schema(), service_attributes(service).get(), flags,
                                              nullptr, &error);
    check_no_error(error);
    for (GList* each = found; each; each = each->next) {
        auto* item = static_cast<SecretItem*>(each->data);
        GHashTable* attributes = secret_item_get_attributes(item);
        const auto* account = static_cast<const char*>(g_hash_table_lookup(attributes, "username"));
        SecretValue* value = secret_item_get_secret(item);
        gsize length = 0;
        const char* bytes = value ? secret_value_get(value, &length) : "";
        result[account ? account : "(none)"] = std::string(bytes, length);
        if (value) secret_value_unref(value);
        g_hash_table_unref(attributes);
    }
    g_list_free_full(found, g_object_unref);
    return result;
}

void store_keyring_item(const std::string& service, const std::string& account, const std::string& secret) {
    Attributes attributes = service_attributes(service);
    g_hash_table_insert(attributes.get(), const_cast<char*>("username"), const_cast<char*>(account.c_str()));
    GError* error = nullptr;
    secret_password_storev_sync(generic_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                "Von einem anderen Programm", secret.c_str(), nullptr, &error);
    check_no_error(error);
}

void clear_keyring_items(const std::string& service) {
    GError* error = nullptr;
    secret_password_clearv_sync(generic_schema(), service_attributes(service).get(), nullptr, &error);
    check_no_error(error);
}

std::string unique_target() {
    std::random_device random;
    return "Quellmar-Test-" + std::to_string(random()) + "-" + std::to_string(random());
}

// Runs `call` and hands its SystemError to `check`; any other outcome fails.
template <typename Error = SystemError>
void expect_failure(const std::function<void()>& call,
                    const std::function<void(const std::type_identity_t<Error>&)>& check) {
    try {
        call();
        ADD_FAILURE() << "no failure";
    } catch (const Error& error) {
        check(error);
    }
}

class CredentialStoreKeyring : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("QUELLMAR_TEST_KEYRING")) {
            GTEST_SKIP() << "needs the throwaway keyring of scripts/with-test-keyring.sh";
        }
        target_ = unique_target();
        service_ = "Ostrevan.Quellmar:" + target_;
    }
    void TearDown() override {
        if (!service_.empty()) clear_keyring_items(service_);
    }

    std::string target_;
    std::string service_;
};

TEST_F(CredentialStoreKeyring, RoundTripKeepsTextsOutsideAscii) {
    struct Case {
        std::string user_name;
        std::string password;
    };
    const std::vector<Case> cases = {
        {"jürgen.öhlers@föhr.example", "Fähre-Wyk-ß-Äöü"},
        {"nutzer-𝄞😀", "kennwort-😀-𝄞"},
        {"anna", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user_name);
        write_generic_credential(target_, c.user_name, c.password);

        const Credential read = read_generic_credential(target_);
        EXPECT_EQ(read.user_name, c.user_name);
        EXPECT_EQ(read.password.reveal(), c.password);
        const Credential values = credential_values(target_);
        EXPECT_EQ(values.user_name, c.user_name);
        EXPECT_EQ(values.password.reveal(), c.password);
        EXPECT_EQ(credential_username(target_), c.user_name);
        // Each write replaces the one before it; the old user's entry is gone.
        EXPECT_EQ(keyring_items(service_),
                  (std::map<std::string, std::string>{{"__username__", c.user_name}, {c.user_name, c.password}}));
    }
}

TEST_F(CredentialStoreKeyring, SameUserNameReplacesThePasswordInPlace) {
    write_generic_credential(target_, "anna", "erstes-Kennwort");
    write_generic_credential(target_, "anna", "zweites-Kennwort");
    EXPECT_EQ(keyring_items(service_),
              (std::map<std::string, std::string>{{"__username__", "anna"}, {"anna", "zweites-Kennwort"}}));
}

TEST_F(CredentialStoreKeyring, ReadsEntriesStoredByOtherKeyringClients) {
    store_keyring_item(service_, "__username__", "björn");
    store_keyring_item(service_, "björn", "kennwört");
    const Credential read = read_generic_credential(target_);
    EXPECT_EQ(read.user_name, "björn");
    EXPECT_EQ(read.password.reveal(), "kennwört");
}

TEST_F(CredentialStoreKeyring, MissingOrHalfStoredCredentialIsNotFound) {
    const std::vector<std::map<std::string, std::string>> states = {
        {},
        {{"__username__", "anna"}},  // password entry gone
        {{"anna", "kennwort"}},      // user name entry gone
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.size());
        clear_keyring_items(service_);
        for (const auto& [account, secret] : state) store_keyring_item(service_, account, secret);

        expect_failure([&] { read_generic_credential(target_); },
                       [&](const SystemError& error) {
                           EXPECT_EQ(error.code(), CREDENTIAL_NOT_FOUND);
                           EXPECT_EQ(error.what(), "Kein gespeicherter Zugang für " + target_ + " gefunden.");
                       });
        EXPECT_EQ(credential_username(target_), "");
        const Credential values = credential_values(target_);
        EXPECT_EQ(values.user_name, "");
        EXPECT_EQ(values.password.reveal(), "");
        EXPECT_FALSE(delete_generic_credential(target_));
    }
}

TEST_F(CredentialStoreKeyring, DeleteGivesTrueThenFalseAndLeavesNoEntry) {
    write_generic_credential(target_, "anna", "kennwort");
    EXPECT_TRUE(delete_generic_credential(target_));
    EXPECT_TRUE(keyring_items(service_).empty());
    EXPECT_FALSE(delete_generic_credential(target_));
}

TEST_F(CredentialStoreKeyring, WriteWithAnEmptyFieldChangesNothing) {
    const std::string planted = "Geheim-Pflanze-4711";
    write_generic_credential(target_, "anna", "bleibt-gespeichert");
    struct Case {
        std::string target;
        std::string user_name;
        std::string password;
    };
    const std::vector<Case> cases = {
        {target_, "bernd", ""},
        {target_, "", planted},
        {"", "bernd", planted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user_name + "/" + c.target);
        expect_failure<ValidationError>([&] { write_generic_credential(c.target, c.user_name, c.password); },
                                        [&](const ValidationError& error) {
                                            EXPECT_STREQ(error.what(), MISSING_FIELDS);
                                            EXPECT_THAT(error.what(), Not(HasSubstr(planted)));
                                        });
        EXPECT_EQ(keyring_items(service_),
                  (std::map<std::string, std::string>{{"__username__", "anna"}, {"anna", "bleibt-gespeichert"}}));
    }
    EXPECT_TRUE(keyring_items("Ostrevan.Quellmar:").empty());
}

TEST_F(CredentialStoreKeyring, ListingStaysEmptyOutsideWindows) {
    write_generic_credential(target_, "anna", "kennwort");
    EXPECT_TRUE(list_generic_credentials().empty());
    EXPECT_TRUE(list_generic_credentials({"Quellmar-Test-*", "*"}).empty());
}

// Runs only as the child that CredentialStoreWithoutKeyring.EveryOperationButTheListingFails starts.
TEST(CredentialStoreWithoutKeyring, ChildSide) {
    if (!std::getenv(CHILD_VARIABLE)) GTEST_SKIP() << "runs only as a child process";
    const std::string target = unique_target();
    const std::string planted = "Geheim-Pflanze-0815";
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"read", [&] { read_generic_credential(target); }},
        {"write", [&] { write_generic_credential(target, "anna", planted); }},
        {"delete", [&] { delete_generic_credential(target); }},
        {"credential_username", [&] { credential_username(target); }},
        {"credential_values", [&] { credential_values(target); }},
    };
    for (const auto& [name, call] : operations) {
        SCOPED_TRACE(name);
        expect_failure(call, [&](const SystemError& error) {
            EXPECT_STREQ(error.what(), UNAVAILABLE);
            EXPECT_NE(error.code(), CREDENTIAL_NOT_FOUND);
            EXPECT_THAT(error.what(), Not(HasSubstr(planted)));
        });
    }
    EXPECT_TRUE(list_generic_credentials().empty());
}

TEST(CredentialStoreWithoutKeyring, EveryOperationButTheListingFails) {
    if (std::getenv(CHILD_VARIABLE)) GTEST_SKIP() << "already the child";
    const std::optional<std::string> bus_runner = platform::find_on_path("dbus-run-session");
    if (!bus_runner) GTEST_SKIP() << "dbus-run-session is not installed";

    TempFolder folder;
    // A session bus with no service files, so nothing can start a Secret Service.
    const std::filesystem::path config = folder.write("bus.conf", R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" + folder.path().string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=CredentialStoreWithoutKeyring.ChildSide";

    struct Case {
        const char* name;
        std::vector<std::string> argv;
        std::optional<std::string> bus_address;
    };
    const std::vector<Case> cases = {
        {"bus without Secret Service", {*bus_runner, "--config-file=" + config.string(), "--", self, filter},
         std::nullopt},
        {"no bus at all", {self, filter}, "unix:path=" + (folder.path() / "no-bus").string()},
    };
    ScopedEnv child(CHILD_VARIABLE, "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ScopedEnv> bus;
        if (c.bus_address) bus.emplace("DBUS_SESSION_BUS_ADDRESS", c.bus_address);
        const platform::ProcessResult result = platform::run_process(c.argv, 90s);
        EXPECT_EQ(result.exit_code, 0) << result.output << result.error_output;
        EXPECT_THAT(result.output, HasSubstr("[  PASSED  ] 1 test."));
    }
}

}  // namespace
}  // namespace quellmar::core
