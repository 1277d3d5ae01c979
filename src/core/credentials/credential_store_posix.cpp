// Credentials outside Windows: the two-entry layout over Secret Service
// items. The secret store cannot list credentials by target pattern, so the
// listing stays empty here.
#include "core/credentials/credential_store.hpp"

#include "core/credentials/secret_item_layout.hpp"
#include "frame/errors.hpp"
#include "platform/secret_store.hpp"

namespace quellmar::core {
namespace {

constexpr const char* UNAVAILABLE_MESSAGE =
    "Der sichere Schlüsselbund dieses Systems ist nicht verfügbar. "
    "Installieren Sie das Quellmar-Paket vollständig.";

// Keeps the store's error code in both cases. Only an unavailable store gets the fixed install
// message instead of the store's own text.
[[noreturn]] void rethrow_store_error(const platform::SecretStoreError& error) {
    if (error.unavailable()) throw SystemError(UNAVAILABLE_MESSAGE, error.code());
    throw SystemError(error.what(), error.code());
}

class SecretServiceItems final : public SecretItems {
public:
    std::optional<frame::SecretText> read(std::string_view service, std::string_view account) override {
        try {
            std::optional<std::string> secret = platform::lookup_secret_item(service, account);
            if (!secret) return std::nullopt;
            // The SecretText takes the buffer by move. A short secret may still sit in the
            // moved-from string's own small buffer, so that string is wiped too.
            frame::SecretText text(std::move(*secret));
            frame::wipe(*secret);
            return text;
        } catch (const platform::SecretStoreError& error) {
            // rethrow_store_error never returns, so no value is needed after it.
            rethrow_store_error(error);
        }
    }

    void write(std::string_view service, std::string_view account, std::string_view label,
               std::string_view secret) override {
        try {
            platform::store_secret_item(service, account, label, secret);
        } catch (const platform::SecretStoreError& error) {
            rethrow_store_error(error);
        }
    }

    bool erase(std::string_view service, std::string_view account) override {
        try {
            return platform::clear_secret_item(service, account);
        } catch (const platform::SecretStoreError& error) {
            rethrow_store_error(error);
        }
    }
};

}  // namespace

Credential read_generic_credential(std::string_view target) {
    // The adapter holds no state, so a fresh one per call is enough. The layout functions decide
    // which items are read or written.
    SecretServiceItems items;
    return read_item_credential(items, target);
}

void write_generic_credential(std::string_view target, std::string_view user_name, std::string_view password) {
    SecretServiceItems items;
    write_item_credential(items, target, user_name, password);
}

// Returns an empty listing whatever the filters. On this backend select_booking_candidates
// therefore gets nothing, and no stored login is offered for import.
std::vector<ListedCredential> list_generic_credentials(const std::vector<std::string>& /*filters*/) {
    return {};
}

bool delete_generic_credential(std::string_view target) {
    SecretServiceItems items;
    return delete_item_credential(items, target);
}

}  // namespace quellmar::core
