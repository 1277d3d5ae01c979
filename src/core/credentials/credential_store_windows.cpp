// Credentials on Windows: one generic credential of the Credential Manager
// per target, user name in UserName, password as UTF-16LE blob. The system
// calls themselves sit behind platform/secret_store.hpp.
#include "core/credentials/credential_store.hpp"

#include "core/credentials/generic_credentials.hpp"
#include "core/credentials/secret_item_layout.hpp"
#include "frame/errors.hpp"
#include "platform/secret_store.hpp"

#include <fmt/format.h>

namespace quellmar::core {
namespace {

// ERROR_NO_UNICODE_TRANSLATION: the stored bytes are no UTF-16LE text.
constexpr long UNDECODABLE_PASSWORD = 1113;

// Wipes a record's password bytes however the caller leaves.
class RecordGuard {
public:
    explicit RecordGuard(platform::GenericCredentialRecord& record) : record_(record) {}
    ~RecordGuard() { frame::wipe(record_.blob); }
    RecordGuard(const RecordGuard&) = delete;
    RecordGuard& operator=(const RecordGuard&) = delete;

private:
    platform::GenericCredentialRecord& record_;
};

class RecordsGuard {
public:
    explicit RecordsGuard(std::vector<platform::GenericCredentialRecord>& records) : records_(records) {}
    ~RecordsGuard() {
        for (platform::GenericCredentialRecord& record : records_) frame::wipe(record.blob);
    }
    RecordsGuard(const RecordsGuard&) = delete;
    RecordsGuard& operator=(const RecordsGuard&) = delete;

private:
    std::vector<platform::GenericCredentialRecord>& records_;
};

}  // namespace

Credential read_generic_credential(std::string_view target) {
    platform::GenericCredentialRecord record;
    // The guard is built before the read, so the blob's password bytes are wiped whether decoding
    // succeeds, fails or the read throws.
    RecordGuard guard(record);
    try {
        // The platform's code is kept, so a missing credential reaches the tolerant readers with
        // the code they check for.
        record = platform::read_generic_credential_record(target);
    } catch (const platform::SecretStoreError& error) {
        throw SystemError(error.what(), error.code());
    }
    std::optional<frame::SecretText> password = decode_password_blob(record.blob);
    // An undecodable blob gets its own code, 1113, not the not-found code. The tolerant readers
    // therefore rethrow it instead of reporting an empty credential.
    if (!password) {
        throw SystemError(fmt::format("Das gespeicherte Kennwort für {} ist kein gültiger UTF-16-Text.", target),
                          UNDECODABLE_PASSWORD);
    }
    return Credential{std::move(record.user_name), std::move(*password)};
}

void write_generic_credential(std::string_view target, std::string_view user_name, std::string_view password) {
    // Checked before encoding, so no empty target, user name or password is written.
    require_credential_fields(target, user_name, password);
    const frame::SecretText blob = encode_password_blob(password);
    try {
        platform::write_generic_credential_record(target, user_name, blob.view(), CREDENTIAL_COMMENT);
    } catch (const platform::SecretStoreError& error) {
        throw SystemError(error.what(), error.code());
    }
}

std::vector<ListedCredential> list_generic_credentials(const std::vector<std::string>& filters) {
    std::vector<platform::GenericCredentialRecord> records;
    // Guards the collected records. Each pattern's own vector has its guard too, so a throw in the
    // middle of the loop still wipes every blob read so far.
    RecordsGuard guard(records);
    // Patterns are read in the given order. merge_listed_credentials lets a later record replace
    // an earlier one with the same folded target, so the last pattern wins for duplicates.
    for (const std::string& pattern : filters) {
        std::vector<platform::GenericCredentialRecord> found;
        RecordsGuard found_guard(found);
        try {
            found = platform::enumerate_credential_records(pattern);
        } catch (const platform::SecretStoreError& error) {
            throw SystemError(error.what(), error.code());
        }
        // Moving keeps the blob buffers; the outer guard wipes them.
        for (platform::GenericCredentialRecord& record : found) records.push_back(std::move(record));
    }
    return merge_listed_credentials(records);
}

bool delete_generic_credential(std::string_view target) {
    try {
        // No password bytes are read on this path, so no guard is needed.
        return platform::delete_generic_credential_record(target);
    } catch (const platform::SecretStoreError& error) {
        throw SystemError(error.what(), error.code());
    }
}

}  // namespace quellmar::core
