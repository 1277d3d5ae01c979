// The operator's gateway as the transport sees it: its two addresses, the
// multipart POST with the portal's Origin and Referer, and the status check
// that turns any answer but 2xx into an error.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "frame/errors.hpp"
#include "platform/https_transport.hpp"

namespace quellmar::core {

using FormFields = platform::FormFields;
using GatewayResponse = platform::HttpsResponse;

// Lower and upper bound, in seconds, of the pause between two requests of one client.
inline constexpr std::array<double, 2> FAST_CLICK_DELAY_SECONDS{0.35, 0.9};

std::string gateway();     // GATEWAY: base address, no trailing slash
std::string origin();      // ORIGIN: the portal's origin
std::string source_url();  // SOURCE_URL: ORIGIN + "/buchen"

// An answer outside 2xx. Redirects count too: following one could carry the
// login to another address.
class GatewayHttpError : public Error {
public:
    GatewayHttpError(long status, std::string reason, std::string url);
    long status() const noexcept { return status_; }
    const std::string& reason() const noexcept { return reason_; }
    const std::string& url() const noexcept { return url_; }

private:
    long status_;
    std::string reason_;
    std::string url_;
};

// One HTTP session with its own cookie jar, as the gateway client uses it.
// Tests stand in for it.
class GatewaySession {
public:
    virtual ~GatewaySession() = default;
    // endpoint begins with "/"; the answer comes back whatever its status.
    virtual GatewayResponse post(std::string_view endpoint, const FormFields& fields) = 0;
};

// A real session on GATEWAY, trusting QUELLMAR_CA_FILE besides the system store.
std::unique_ptr<GatewaySession> new_gateway_session(platform::HttpsLimits limits = {});

// POSTs the fields to GATEWAY + endpoint with Origin and Referer; never logs a value.
GatewayResponse post_multipart(platform::HttpsSession& session, std::string_view endpoint, const FormFields& fields);

// Throws GatewayHttpError for every status outside 200-299; the body is not read.
void check_status(const GatewayResponse& response, std::string_view url);

}  // namespace quellmar::core
