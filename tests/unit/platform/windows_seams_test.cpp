// The named mutex and the registry mirror as Windows (or Wine) really
// behave: no stand-ins, a fresh name or key per run.
#ifdef _WIN32

#include "frame/encoding.hpp"
#include "platform/registry.hpp"
#include "platform/single_instance_lock.hpp"
#include "platform/wide_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quellmar::platform {
namespace {

// The lock from the first call is kept for the rest of the process, so a second request for the
// same name must be refused even from its own holder, while a name with a suffix is a separate
// mutex and is granted.
TEST(NamedMutex, SecondAcquisitionOfTheSameNameIsRefusedOthersAreNot) {
    const std::string name = "Local\\QuellmarTest-" + frame::new_uuid4();
    EXPECT_TRUE(acquire_instance_lock(name, {}).has_value());
    // 183 comes back even inside the owning process.
    EXPECT_FALSE(acquire_instance_lock(name, {}).has_value());
    EXPECT_TRUE(acquire_instance_lock(name + "-anderer", {}).has_value());
}

// Each test gets a fresh subkey under the current user's hive, named by a new UUID, and TearDown
// deletes that whole tree whether or not the test ever wrote to it.
class RegistryMirror : public ::testing::Test {
protected:
    const std::string subkey_ = "Software\\QuellmarTest-" + frame::new_uuid4();
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, to_wide(subkey_).c_str()); }
};

TEST_F(RegistryMirror, WrittenTextIsReadBackWithoutItsTerminator) {
    const std::string value = "f\xC3\xA4hre-\xF0\x9F\x9A\xA2-1234";
    write_user_registry_string(subkey_, "InstallationId", value);
    EXPECT_EQ(read_user_registry_string(subkey_, "InstallationId"), value);
    // Writing a shorter text over a longer one shows that the read takes the new length and keeps
    // no leftover bytes of the old value.
    write_user_registry_string(subkey_, "InstallationId", "kurz");
    EXPECT_EQ(read_user_registry_string(subkey_, "InstallationId"), "kurz");
}

TEST_F(RegistryMirror, MissingKeyValueOrOtherTypeReadsAsNothing) {
    EXPECT_EQ(read_user_registry_string(subkey_, "InstallationId"), std::nullopt);
    write_user_registry_string(subkey_, "Anderer", "x");
    EXPECT_EQ(read_user_registry_string(subkey_, "InstallationId"), std::nullopt);
    const DWORD number = 7;
    // Written through the raw Win32 call as REG_DWORD, so this value exists under the right name
    // and the read has to reject it for its type.
    RegSetKeyValueW(HKEY_CURRENT_USER, to_wide(subkey_).c_str(), L"Zahl", REG_DWORD, &number, sizeof(number));
    EXPECT_EQ(read_user_registry_string(subkey_, "Zahl"), std::nullopt);
}

}  // namespace
}  // namespace quellmar::platform

#endif  // _WIN32
