// The operating system's secret store, reduced to what the credential store
// needs: Secret Service items by (service, account) outside Windows, generic
// credentials of the Credential Manager on Windows. Texts are UTF-8 here.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar::platform {

// A failure of the secret store, with the store's own text and code (on
// Windows the GetLastError value). `unavailable` marks the case in which no
// store can be reached at all (no session bus, no Secret Service answering);
// its text is then only a diagnostic, and callers say it in their own words.
class SecretStoreError : public std::runtime_error {
public:
    SecretStoreError(const std::string& message, long code, bool unavailable)
        : std::runtime_error(message), code_(code), unavailable_(unavailable) {}

    long code() const noexcept { return code_; }
    bool unavailable() const noexcept { return unavailable_; }

private:
    long code_;
    bool unavailable_;
};

// One generic credential as the Credential Manager hands it out. `blob` holds
// the raw CredentialBlob bytes (a password): whoever receives it wipes it.
struct GenericCredentialRecord {
    unsigned long type = 0;
    std::string target;
    std::string user_name;
    std::string blob;
};

#ifndef _WIN32

// The secret of the item with these attributes, nullopt when there is none.
// The returned text is a password: the caller wipes it. Its buffer is always on
// the heap, so moving it on leaves no copy behind.
std::optional<std::string> lookup_secret_item(std::string_view service, std::string_view account);

// Creates the item in the default collection or replaces the one with the
// same attributes.
void store_secret_item(std::string_view service, std::string_view account, std::string_view label,
                       std::string_view secret);

// True when an item was removed, false when none existed.
bool clear_secret_item(std::string_view service, std::string_view account);

#else

// CredReadW with type generic; throws SecretStoreError with the system's code
// and text, 1168 when nothing is stored under the target.
GenericCredentialRecord read_generic_credential_record(std::string_view target);

// CredWriteW of a generic credential kept for this user on this computer.
void write_generic_credential_record(std::string_view target, std::string_view user_name,
                                     std::string_view blob, std::string_view comment);

// CredEnumerateW with one filter pattern; empty when nothing matches.
std::vector<GenericCredentialRecord> enumerate_credential_records(std::string_view pattern);

// CredDeleteW with type generic; false when nothing was stored.
bool delete_generic_credential_record(std::string_view target);

#endif

}  // namespace quellmar::platform
