// The registry mirror of the installation identity: one REG_SZ value below
// HKEY_CURRENT_USER. Outside Windows there is no registry, so reading finds
// nothing and writing does nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quellmar::platform {

// The value as UTF-8 text; nullopt for a missing key or value, a value that is
// not a string, any other system error, and always outside Windows.
std::optional<std::string> read_user_registry_string(std::string_view subkey, std::string_view value_name);

// Creates the key when missing and writes the value as REG_SZ. Fails with
// std::system_error on Windows; does nothing elsewhere.
void write_user_registry_string(std::string_view subkey, std::string_view value_name, std::string_view value);

}  // namespace quellmar::platform
