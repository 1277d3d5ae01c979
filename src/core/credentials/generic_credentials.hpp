// The Credential Manager's side of the credential store that needs no Windows
// call: password blobs in UTF-16LE and the merging of the listing. Portable,
// so it is tested on every system although only Windows uses it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/credentials/credential_store.hpp"
#include "frame/secret_text.hpp"
#include "platform/secret_store.hpp"

namespace quellmar::core {

inline constexpr unsigned long CRED_TYPE_GENERIC = 1;
inline constexpr std::string_view CREDENTIAL_COMMENT = "Quellmar";

// The password in UTF-16LE without a terminating zero. ValidationError when
// the text is not valid UTF-8.
frame::SecretText encode_password_blob(std::string_view password);

// The blob read as UTF-16LE; nullopt for an odd number of bytes or an
// unpaired surrogate.
std::optional<frame::SecretText> decode_password_blob(std::string_view blob);

// The listing built from the records of every pattern in turn: generic
// credentials with a decodable password and no empty field, one per target
// under Unicode case folding; a later one replaces the triple of an earlier
// one in its place. Every record's blob is wiped.
std::vector<ListedCredential> merge_listed_credentials(std::vector<platform::GenericCredentialRecord>& records);

// Full Unicode case folding (ß -> ss); texts that are not UTF-8 stay as they are.
std::string fold_target(std::string_view target);

}  // namespace quellmar::core
