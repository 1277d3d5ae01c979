// The installation identity: a version-4 UUID kept in a file and, on
// Windows, mirrored in the registry; the two copies repair each other.
#pragma once

#include "frame/locations.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quellmar::frame {

inline constexpr std::string_view REGISTRY_SUBKEY = "Software\\Ostrevan\\TidolinExplorer";
inline constexpr std::string_view REGISTRY_VALUE_NAME = "a4f97d2c";

std::filesystem::path product_dir();           // PRODUCT_DIR
std::filesystem::path installation_id_path();  // INSTALLATION_ID_PATH
// PRODUCT_DIR for the given facts and LOCALAPPDATA value, so the Windows rule
// can be checked on any system.
std::filesystem::path product_dir_for(const LayoutFacts& facts, const std::optional<std::string>& local_app_data);

// The canonical lower-case form of a version-4, RFC 4122 variant UUID written
// in any accepted form; the empty text for anything else.
std::string validate_installation_id(std::string_view candidate);
std::string new_installation_id();

std::string get_installation_id(const std::filesystem::path& file_path = installation_id_path(),
                                std::string_view registry_subkey = REGISTRY_SUBKEY,
                                std::string_view registry_value_name = REGISTRY_VALUE_NAME);

// The registry copy as get_installation_id reads and writes it. The overload
// below takes it as a value so tests can stand in for the registry.
struct RegistryCopy {
    std::function<std::optional<std::string>()> read;
    std::function<void(const std::string&)> write;
};
RegistryCopy user_registry_copy(std::string_view subkey, std::string_view value_name);
std::string get_installation_id(const std::filesystem::path& file_path, const RegistryCopy& registry);

// The address with the query parameter installation_id set (last pair).
std::string url_with_installation_id(std::string_view url, std::string_view installation_id);

}  // namespace quellmar::frame
