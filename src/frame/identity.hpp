// The installation identity: a version-4 UUID kept in a file and, on
// Windows, mirrored in the registry; the two copies repair each other.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quellmar::frame {

inline constexpr std::string_view REGISTRY_SUBKEY = "Software\\Ostrevan\\TidolinExplorer";
inline constexpr std::string_view REGISTRY_VALUE_NAME = "a4f97d2c";

std::filesystem::path product_dir();           // PRODUCT_DIR
std::filesystem::path installation_id_path();  // INSTALLATION_ID_PATH

// The canonical lower-case form of a version-4, RFC 4122 variant UUID written
// in any accepted form; the empty text for anything else.
std::string validate_installation_id(std::string_view candidate);
std::string new_installation_id();

std::string get_installation_id(const std::filesystem::path& file_path = installation_id_path(),
                                std::string_view registry_subkey = REGISTRY_SUBKEY,
                                std::string_view registry_value_name = REGISTRY_VALUE_NAME);

// The address with the query parameter installation_id set (last pair).
std::string url_with_installation_id(std::string_view url, std::string_view installation_id);

}  // namespace quellmar::frame
