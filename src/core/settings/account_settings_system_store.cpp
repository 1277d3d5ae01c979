// save_account_settings against the system's credential store. Kept apart so
// that code exercising the steps with another store does not pull in the
// store's backend.
#include "core/credentials/credential_store.hpp"
#include "core/settings/account_settings.hpp"

namespace quellmar::core {
namespace {

class SystemCredentialAccess final : public CredentialAccess {
public:
    std::string credential_username(std::string_view target) override { return core::credential_username(target); }
    void write_generic_credential(std::string_view target, std::string_view user_name,
                                  std::string_view password) override {
        core::write_generic_credential(target, user_name, password);
    }
};

}  // namespace

AccountConfig save_account_settings(const AccountSettingsChange& change) {
    SystemCredentialAccess credentials;
    return save_account_settings(change, credentials);
}

}  // namespace quellmar::core
