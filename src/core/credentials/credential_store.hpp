// The account credentials in the operating system's credential store: the
// Credential Manager on Windows, the Secret Service elsewhere. Callers see
// only these operations; the backend sits behind src/platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frame/secret_text.hpp"

namespace quellmar::core {

// Windows' ERROR_NOT_FOUND, also used by the other backends for a missing credential.
inline constexpr long CREDENTIAL_NOT_FOUND = 1168;

struct Credential {
    std::string user_name;
    frame::SecretText password;
};

struct ListedCredential {
    std::string target;
    std::string user_name;
    frame::SecretText password;
};

Credential read_generic_credential(std::string_view target);
void write_generic_credential(std::string_view target, std::string_view user_name, std::string_view password);
std::vector<ListedCredential> list_generic_credentials(
    const std::vector<std::string>& filters = {"MeineFaehre-*", "Quellmar-*"});
bool delete_generic_credential(std::string_view target);

// The tolerant readers: empty texts when nothing is stored.
std::string credential_username(std::string_view target);
Credential credential_values(std::string_view target);

}  // namespace quellmar::core
