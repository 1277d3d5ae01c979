// The two-entry credential layout over any (service, account) item store;
// the Secret Service backend and the tests' failing stores share it.
#include "core/credentials/secret_item_layout.hpp"

#include "frame/errors.hpp"

#include <fmt/format.h>

namespace quellmar::core {

std::string credential_service_name(std::string_view target) {
    std::string name(SERVICE_PREFIX);
    name += ':';
    name += target;
    return name;
}

std::string credential_item_label(std::string_view target) {
    std::string label = "Quellmar: ";
    label += target;
    return label;
}

void require_credential_fields(std::string_view target, std::string_view user_name, std::string_view password) {
    if (target.empty() || user_name.empty() || password.empty()) {
        throw ValidationError("Ziel, Benutzername und Kennwort müssen ausgefüllt sein.");
    }
}

namespace {

std::string stored_user_name(SecretItems& items, const std::string& service) {
    const std::optional<frame::SecretText> stored = items.read(service, USERNAME_ACCOUNT);
    // A missing pointer item gives an empty name, which the callers treat as no credential.
    return stored ? stored->reveal() : std::string();
}

}  // namespace

Credential read_item_credential(SecretItems& items, std::string_view target) {
    const std::string service = credential_service_name(target);
    std::string user_name = stored_user_name(items, service);
    // Both items are needed. Without a pointer, or without the password under the named account,
    // the target reads as not found: delete_item_credential turns that into false and the tolerant
    // readers into empty texts.
    if (!user_name.empty()) {
        if (std::optional<frame::SecretText> password = items.read(service, user_name)) {
            return Credential{std::move(user_name), std::move(*password)};
        }
    }
    throw SystemError(fmt::format("Kein gespeicherter Zugang für {} gefunden.", target), CREDENTIAL_NOT_FOUND);
}

void write_item_credential(SecretItems& items, std::string_view target, std::string_view user_name,
                           std::string_view password) {
    require_credential_fields(target, user_name, password);
    const std::string service = credential_service_name(target);
    const std::string label = credential_item_label(target);
    // Read before writing, since the pointer write below replaces it.
    const std::string old_user_name = stored_user_name(items, service);

    // If this write fails, the pointer still names the old account, whose password is untouched.
    // If the pointer write fails, the new password entry exists but the old pair still reads.
    items.write(service, user_name, label, password);
    items.write(service, USERNAME_ACCOUNT, label, user_name);
    // An old user name spelled like the pointer entry would take the new pointer with it.
    if (!old_user_name.empty() && old_user_name != user_name && old_user_name != USERNAME_ACCOUNT) {
        items.erase(service, old_user_name);  // already gone counts as done
    }
}

bool delete_item_credential(SecretItems& items, std::string_view target) {
    Credential credential;
    try {
        credential = read_item_credential(items, target);
    } catch (const SystemError& error) {
        if (error.code() == CREDENTIAL_NOT_FOUND) return false;
        throw;
    }
    const std::string service = credential_service_name(target);
    // The read above found both items, so true is returned without looking at the erase results.
    items.erase(service, credential.user_name);
    items.erase(service, USERNAME_ACCOUNT);
    return true;
}

}  // namespace quellmar::core
