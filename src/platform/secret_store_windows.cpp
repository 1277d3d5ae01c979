// Generic credentials of the Windows Credential Manager through the wide API.
// Names are converted between UTF-8 and UTF-16 here; the password blob passes
// through as raw bytes, and the system's copies are zeroed before CredFree.
#include "platform/secret_store.hpp"

#include "platform/secure_wipe.hpp"
#include "platform/wide_text.hpp"

#include <windows.h>
#include <wincred.h>

#include <algorithm>
#include <string>

namespace quellmar::platform {
namespace {

// The system's own text for an error code, in the user's language.
std::string system_message(DWORD code) {
    std::string message = windows_message(code);
    if (message.empty()) message = "Systemfehler " + std::to_string(code) + ".";
    return message;
}

[[noreturn]] void throw_system_error(DWORD code) {
    throw SecretStoreError(system_message(code), static_cast<long>(code), false);
}

// Releases what CredReadW or CredEnumerateW returned.
class CredentialMemory {
public:
    explicit CredentialMemory(void* memory) : memory_(memory) {}
    ~CredentialMemory() {
        if (memory_) CredFree(memory_);
    }
    CredentialMemory(const CredentialMemory&) = delete;
    CredentialMemory& operator=(const CredentialMemory&) = delete;

private:
    void* memory_;
};

std::string text_of(const wchar_t* text) { return text ? from_wide(text) : std::string(); }

// Copies one record and zeroes the system's copy of the password.
GenericCredentialRecord record_of(CREDENTIALW& credential) {
    GenericCredentialRecord record;
    record.type = credential.Type;
    record.target = text_of(credential.TargetName);
    record.user_name = text_of(credential.UserName);
    // Heap storage from the start: a small-string buffer would keep a copy after a move.
    record.blob.reserve(std::max<std::size_t>(credential.CredentialBlobSize, 2 * sizeof(std::string)));
    if (credential.CredentialBlob && credential.CredentialBlobSize) {
        record.blob.append(reinterpret_cast<const char*>(credential.CredentialBlob), credential.CredentialBlobSize);
        SecureZeroMemory(credential.CredentialBlob, credential.CredentialBlobSize);
    }
    return record;
}

}  // namespace

GenericCredentialRecord read_generic_credential_record(std::string_view target) {
    const std::wstring wide_target = to_wide(target);
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(wide_target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) throw_system_error(GetLastError());
    CredentialMemory memory(credential);
    return record_of(*credential);
}

void write_generic_credential_record(std::string_view target, std::string_view user_name, std::string_view blob,
                                     std::string_view comment) {
    std::wstring wide_target = to_wide(target);
    std::wstring wide_user_name = to_wide(user_name);
    std::wstring wide_comment = to_wide(comment);

    CREDENTIALW credential{};
    credential.Flags = 0;
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = wide_target.data();
    credential.Comment = wide_comment.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    // CredWriteW only reads the blob.
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(blob.data()));
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    credential.AttributeCount = 0;
    credential.Attributes = nullptr;
    credential.TargetAlias = nullptr;
    credential.UserName = wide_user_name.data();
    if (!CredWriteW(&credential, 0)) throw_system_error(GetLastError());
}

std::vector<GenericCredentialRecord> enumerate_credential_records(std::string_view pattern) {
    const std::wstring wide_pattern = to_wide(pattern);
    DWORD count = 0;
    PCREDENTIALW* credentials = nullptr;
    if (!CredEnumerateW(wide_pattern.empty() ? nullptr : wide_pattern.c_str(), 0, &count, &credentials)) {
        const DWORD code = GetLastError();
        if (code == ERROR_NOT_FOUND) return {};
        throw_system_error(code);
    }
    CredentialMemory memory(credentials);
    std::vector<GenericCredentialRecord> records;
    try {
        records.reserve(count);
        for (DWORD index = 0; index < count; ++index) {
            if (credentials[index]) records.push_back(record_of(*credentials[index]));
        }
    } catch (...) {
        for (GenericCredentialRecord& record : records) secure_wipe(record.blob.data(), record.blob.capacity());
        throw;
    }
    return records;
}

bool delete_generic_credential_record(std::string_view target) {
    const std::wstring wide_target = to_wide(target);
    if (CredDeleteW(wide_target.c_str(), CRED_TYPE_GENERIC, 0)) return true;
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_FOUND) return false;
    throw_system_error(code);
}

}  // namespace quellmar::platform
