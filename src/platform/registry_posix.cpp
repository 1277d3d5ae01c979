// Systems without a registry: the file copy of the identity stands alone.
#include "platform/registry.hpp"

namespace quellmar::platform {

std::optional<std::string> read_user_registry_string(std::string_view, std::string_view) {
    return std::nullopt;
}

void write_user_registry_string(std::string_view, std::string_view, std::string_view) {}

}  // namespace quellmar::platform
