// The HTTPS client seam: one session with its own cookie jar that posts
// multipart forms. libcurl serves it here; Windows gets its own file, so the
// callers never see which library carries the request.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quellmar::platform {

// Name/value pairs in the order they go on the wire.
using FormFields = std::vector<std::pair<std::string, std::string>>;
using HeaderFields = std::vector<std::pair<std::string, std::string>>;

struct HttpsLimits {
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
    // Longest wait for the next answer byte once the request is under way.
    std::chrono::milliseconds receive_timeout{std::chrono::seconds(30)};
};

struct HttpsOptions {
    HttpsLimits limits;
    // Trusted in addition to the system's certificate store, never instead of it.
    std::optional<std::filesystem::path> extra_ca_file;
};

struct HttpsResponse {
    long status = 0;
    std::string reason;  // the status line's reason phrase, may be empty
    std::string body;
    std::string effective_url;
};

// A request that got no answer: no connection, a refused certificate, a
// time-out. The message is a complete German sentence.
class HttpsError : public std::runtime_error {
public:
    enum class Kind { connection, certificate, timeout, other };
    HttpsError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

class HttpsSession {
public:
    explicit HttpsSession(HttpsOptions options = {});
    ~HttpsSession();
    HttpsSession(const HttpsSession&) = delete;
    HttpsSession& operator=(const HttpsSession&) = delete;

    // POSTs one multipart/form-data body (each field one part carrying only
    // its Content-Disposition) and returns the answer whatever its status.
    // Redirects are never followed. Cookies of earlier answers are sent.
    HttpsResponse post_multipart(const std::string& url, const FormFields& fields, const HeaderFields& headers);

    // GETs the address and returns the final answer whatever its status.
    // Redirects are followed, but only to https addresses: one to any other
    // scheme fails with HttpsError. Cookies are kept as for posts.
    HttpsResponse get(const std::string& url, const HeaderFields& headers = {});

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quellmar::platform
