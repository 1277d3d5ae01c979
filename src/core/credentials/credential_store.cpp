// The tolerant readers: a missing credential is an ordinary state for the
// settings page, so it reads as empty texts; every other failure goes on.
#include "core/credentials/credential_store.hpp"

#include "frame/errors.hpp"

namespace quellmar::core {

std::string credential_username(std::string_view target) {
    try {
        // The password goes out of scope (and is wiped) right here.
        return read_generic_credential(target).user_name;
    } catch (const SystemError& error) {
        if (error.code() == CREDENTIAL_NOT_FOUND) return {};
        throw;
    }
}

Credential credential_values(std::string_view target) {
    try {
        return read_generic_credential(target);
    } catch (const SystemError& error) {
        if (error.code() == CREDENTIAL_NOT_FOUND) return {};
        throw;
    }
}

}  // namespace quellmar::core
