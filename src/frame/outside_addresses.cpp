/*
 * Each getter returns its environment variable trimmed of Unicode white space, or a compiled-in
 * default when the variable is unset or blank. The environment is read again on every call, so a
 * changed variable shows at the next call. ca_file has an empty default, so it gives no path
 * unless the variable is set.
 */
#include "frame/outside_addresses.hpp"

#include <cstdlib>

#include "frame/utf8.hpp"

namespace quellmar::frame {
namespace {

// A variable holding only white space counts as unset, because it trims to the empty text and the
// default is returned.
std::string setting(const char* variable, const char* compiled_default) {
    if (const char* value = std::getenv(variable)) {
        std::string trimmed = trim_unicode(value);
        if (!trimmed.empty()) return trimmed;
    }
    return compiled_default;
}

}  // namespace

std::string gateway_url() { return setting("QUELLMAR_GATEWAY_URL", QUELLMAR_DEFAULT_GATEWAY_URL); }
std::string portal_origin() { return setting("QUELLMAR_PORTAL_ORIGIN", QUELLMAR_DEFAULT_PORTAL_ORIGIN); }

std::optional<std::filesystem::path> ca_file() {
    // The empty default makes an unset or blank variable give nullopt rather than an empty path.
    std::string value = setting("QUELLMAR_CA_FILE", "");
    if (value.empty()) return std::nullopt;
    return std::filesystem::path(value);
}

std::string update_info_url() { return setting("QUELLMAR_UPDATE_INFO_URL", QUELLMAR_DEFAULT_UPDATE_INFO_URL); }
std::string update_download_url() {
    return setting("QUELLMAR_UPDATE_DOWNLOAD_URL", QUELLMAR_DEFAULT_UPDATE_DOWNLOAD_URL);
}
std::string support_mail() { return setting("QUELLMAR_SUPPORT_MAIL", QUELLMAR_DEFAULT_SUPPORT_MAIL); }
std::string private_network_host_suffix() {
    return setting("QUELLMAR_PRIVATE_NETWORK_SUFFIX", QUELLMAR_DEFAULT_PRIVATE_NETWORK_SUFFIX);
}

}  // namespace quellmar::frame
