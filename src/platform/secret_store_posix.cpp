// Secret Service items through libsecret's synchronous calls (they run their
// own main context, so no loop is needed). Items use the generic schema
// without matching its name, so secret-tool and other clients see them too.
#include "platform/secret_store.hpp"

#include <libsecret/secret.h>

#include <algorithm>
#include <memory>

namespace quellmar::platform {
namespace {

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

struct ErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
struct TableUnref {
    void operator()(GHashTable* table) const noexcept { g_hash_table_unref(table); }
};
struct ValueUnref {
    void operator()(SecretValue* value) const noexcept { secret_value_unref(value); }
};
using ErrorHolder = std::unique_ptr<GError, ErrorFree>;

// Transport failures: no bus, nobody owning the Secret Service name, or an
// owner that does not answer. Anything else is the store's own refusal.
bool is_unreachable(const GError* error) {
    if (error->domain == G_IO_ERROR) return error->code != G_IO_ERROR_CANCELLED;
    if (error->domain != G_DBUS_ERROR) return false;
    switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_NO_NETWORK:
        case G_DBUS_ERROR_BAD_ADDRESS:
        case G_DBUS_ERROR_IO_ERROR:
        case G_DBUS_ERROR_AUTH_FAILED:
        case G_DBUS_ERROR_UNKNOWN_METHOD:
        case G_DBUS_ERROR_UNKNOWN_OBJECT:
        case G_DBUS_ERROR_UNKNOWN_INTERFACE:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
        case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
        case G_DBUS_ERROR_SPAWN_FILE_INVALID:
        case G_DBUS_ERROR_SPAWN_NO_MEMORY:
            return true;
        default:
            return false;
    }
}

[[noreturn]] void throw_store_error(GError* error) {
    if (is_unreachable(error)) throw SecretStoreError(error->message ? error->message : "", error->code, true);
    // The D-Bus name of a remote error is of no use to a reader.
    g_dbus_error_strip_remote_error(error);
    std::string message = error->message ? error->message : "";
    if (message.empty()) message = "Der sichere Schlüsselbund hat die Anfrage abgelehnt.";
    throw SecretStoreError(message, error->code, false);
}

// libsecret refuses attribute values that are not UTF-8 without saying why.
void require_utf8(std::string_view text) {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        throw SecretStoreError("Ziel und Benutzername müssen gültiger Unicode-Text sein.", 0, false);
    }
}

// The attribute table borrows the texts; they outlive every call below.
class Attributes {
public:
    Attributes(std::string_view service, std::string_view account) : service_(service), account_(account) {
        require_utf8(service_);
        require_utf8(account_);
        table_.reset(g_hash_table_new(g_str_hash, g_str_equal));
        g_hash_table_insert(table_.get(), const_cast<char*>("service"), service_.data());
        g_hash_table_insert(table_.get(), const_cast<char*>("username"), account_.data());
    }
    GHashTable* get() const { return table_.get(); }

private:
    std::string service_;
    std::string account_;
    std::unique_ptr<GHashTable, TableUnref> table_;
};

}  // namespace

std::optional<std::string> lookup_secret_item(std::string_view service, std::string_view account) {
    Attributes attributes(service, account);
    GError* raw_error = nullptr;
    std::unique_ptr<SecretValue, ValueUnref> value(
        secret_password_lookupv_binary_sync(generic_schema(), attributes.get(), nullptr, &raw_error));
    ErrorHolder error(raw_error);
    if (error) throw_store_error(error.get());
    if (!value) return std::nullopt;

    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    std::string secret;
    // Heap storage from the start: a small-string buffer would keep a copy after a move.
    secret.reserve(std::max<std::size_t>(length, 2 * sizeof(std::string)));
    if (bytes && length) secret.append(bytes, length);
    return secret;
}

void store_secret_item(std::string_view service, std::string_view account, std::string_view label,
                       std::string_view secret) {
    Attributes attributes(service, account);
    const std::string label_text(label);
    require_utf8(label_text);
    // libsecret copies the bytes into its own wiped memory.
    std::unique_ptr<SecretValue, ValueUnref> value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    GError* raw_error = nullptr;
    const gboolean stored = secret_password_storev_binary_sync(
        generic_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT, label_text.c_str(), value.get(), nullptr,
        &raw_error);
    ErrorHolder error(raw_error);
    if (error) throw_store_error(error.get());
    if (!stored) throw SecretStoreError("Der sichere Schlüsselbund hat das Speichern abgelehnt.", 0, false);
}

bool clear_secret_item(std::string_view service, std::string_view account) {
    Attributes attributes(service, account);
    GError* raw_error = nullptr;
    const gboolean removed = secret_password_clearv_sync(generic_schema(), attributes.get(), nullptr, &raw_error);
    ErrorHolder error(raw_error);
    if (error) throw_store_error(error.get());
    return removed;
}

}  // namespace quellmar::platform
