// The one operation through which the user changes account data and settings
// together: user names and passwords go to the credential store, everything
// else to the settings file, and no password ever reaches that file.
#pragma once

#include "core/settings/account_config.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quellmar::core {

// What save_account_settings passes on to the credential store. The system
// store is used by default; tests hand in their own.
class CredentialAccess {
public:
    virtual ~CredentialAccess() = default;
    // The stored user name, empty when the target holds no credential.
    virtual std::string credential_username(std::string_view target) = 0;
    virtual void write_generic_credential(std::string_view target, std::string_view user_name,
                                          std::string_view password) = 0;
};

// The arguments, given by name through designated initialisers. The
// passwords are views of the caller's texts: nothing here keeps or copies them.
struct AccountSettingsChange {
    std::string_view schedule_username{};
    std::string_view schedule_password{};
    std::string_view booking_username{};
    std::string_view booking_password{};
    // Required: without a default member initialiser the compiler warns when a
    // brace initialiser leaves it out.
    std::int64_t booking_history_days;
    std::optional<std::int64_t> watch_interval_minutes{};
    std::optional<bool> expert_mode{};
    std::optional<bool> for_me_mode{};
    // A record the caller loaded earlier; absent means load_config().
    std::optional<AccountConfig> config{};
};

// An empty password keeps the stored credential as long as the user name is
// unchanged. Credentials are written before the new record is validated, so
// a failing validation leaves them written and the settings file as it was.
// The new record always goes to config_path().
AccountConfig save_account_settings(const AccountSettingsChange& change);
AccountConfig save_account_settings(const AccountSettingsChange& change, CredentialAccess& credentials);

}  // namespace quellmar::core
