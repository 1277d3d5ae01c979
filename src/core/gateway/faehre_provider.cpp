// The gateway transport: every request of the client passes here, so the
// portal headers, the trust settings and the status rule live in one place.
#include "core/gateway/faehre_provider.hpp"

#include "frame/outside_addresses.hpp"

namespace quellmar::core {
namespace {

// The reason appears in parentheses only when it is non-empty.
std::string status_message(long status, const std::string& reason, const std::string& url) {
    std::string text = "Das Gateway hat auf " + url + " mit HTTP-Status " + std::to_string(status);
    if (!reason.empty()) text += " (" + reason + ")";
    return text + " geantwortet.";
}

// Owns one HttpsSession built from the given limits and frame::ca_file(). post goes through
// post_multipart, so this session sends the same headers as any other caller.
class CurlGatewaySession : public GatewaySession {
public:
    explicit CurlGatewaySession(platform::HttpsLimits limits)
        : session_(platform::HttpsOptions{limits, frame::ca_file()}) {}

    GatewayResponse post(std::string_view endpoint, const FormFields& fields) override {
        return post_multipart(session_, endpoint, fields);
    }

private:
    platform::HttpsSession session_;
};

}  // namespace

// Trailing slashes are trimmed because endpoints are appended directly. A configured value ending
// in "//" loses both slashes.
std::string gateway() {
    std::string url = frame::gateway_url();
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// Trimmed the same way, so the Referer below gets exactly one slash.
std::string origin() {
    std::string url = frame::portal_origin();
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::string source_url() { return origin() + "/buchen"; }

// Status, reason and URL are kept beside the composed message for callers that inspect them.
GatewayHttpError::GatewayHttpError(long status, std::string reason, std::string url)
    : Error(status_message(status, reason, url)), status_(status), reason_(std::move(reason)), url_(std::move(url)) {}

std::unique_ptr<GatewaySession> new_gateway_session(platform::HttpsLimits limits) {
    return std::make_unique<CurlGatewaySession>(limits);
}

// Origin is the bare portal value and Referer is the portal value with "/". The endpoint is
// appended unchanged.
GatewayResponse post_multipart(platform::HttpsSession& session, std::string_view endpoint, const FormFields& fields) {
    const std::string portal = origin();
    return session.post_multipart(gateway() + std::string(endpoint), fields,
                                  {{"Origin", portal}, {"Referer", portal + "/"}});
}

// Any status outside 200–299 throws, 1xx and 3xx included. For example, a 304 raises
// GatewayHttpError.
void check_status(const GatewayResponse& response, std::string_view url) {
    if (response.status < 200 || response.status > 299)
        throw GatewayHttpError(response.status, response.reason, std::string(url));
}

}  // namespace quellmar::core
