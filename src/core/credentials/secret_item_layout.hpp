// How one credential lies in a store of (service, account) items such as the
// Secret Service: "__username__" holds the user name, the password lives under
// the user name. Apart from the backend so its write order can be tested.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/credentials/credential_store.hpp"
#include "frame/secret_text.hpp"

namespace quellmar::core {

inline constexpr std::string_view SERVICE_PREFIX = "Ostrevan.Quellmar";
inline constexpr std::string_view USERNAME_ACCOUNT = "__username__";

// The item store as the layout needs it. Failures are quellmar errors.
class SecretItems {
public:
    virtual ~SecretItems() = default;
    // nullopt when no item exists; a stored empty text is present.
    virtual std::optional<frame::SecretText> read(std::string_view service, std::string_view account) = 0;
    // Creates the item or replaces the one with the same service and account.
    virtual void write(std::string_view service, std::string_view account, std::string_view label,
                       std::string_view secret) = 0;
    // False when no item existed.
    virtual bool erase(std::string_view service, std::string_view account) = 0;
};

// "Ostrevan.Quellmar:" + target.
std::string credential_service_name(std::string_view target);
// What other keyring clients show for the items of a target.
std::string credential_item_label(std::string_view target);

// ValidationError unless target, user name and password are all non-empty.
void require_credential_fields(std::string_view target, std::string_view user_name, std::string_view password);

Credential read_item_credential(SecretItems& items, std::string_view target);
// Password entry first, then "__username__", then the old user name's entry:
// whatever step fails, the target still reads as the old or the new credential.
void write_item_credential(SecretItems& items, std::string_view target, std::string_view user_name,
                           std::string_view password);
bool delete_item_credential(SecretItems& items, std::string_view target);

}  // namespace quellmar::core
