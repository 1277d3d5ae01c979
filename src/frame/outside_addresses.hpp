// Addresses of outside services and the private-network suffix: compiled-in
// defaults that an environment variable of the same name overrides.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quellmar::frame {

std::string gateway_url();                  // QUELLMAR_GATEWAY_URL (GATEWAY)
std::string portal_origin();                // QUELLMAR_PORTAL_ORIGIN (ORIGIN)
std::optional<std::filesystem::path> ca_file();  // QUELLMAR_CA_FILE, unset when blank
std::string update_info_url();              // QUELLMAR_UPDATE_INFO_URL
std::string update_download_url();          // QUELLMAR_UPDATE_DOWNLOAD_URL
std::string support_mail();                 // QUELLMAR_SUPPORT_MAIL (CONTACT)
std::string private_network_host_suffix();  // QUELLMAR_PRIVATE_NETWORK_SUFFIX

}  // namespace quellmar::frame
