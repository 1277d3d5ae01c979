// The HTTPS session over WinHTTP, the system's own client, so the Windows
// program needs neither libcurl nor OpenSSL. One WinHTTP session handle per
// session keeps the cookies; redirects of GETs are followed here by hand, so
// that each target's scheme can be checked before it is asked.
#include "platform/https_transport.hpp"

#include "platform/certificate_bundle_windows.hpp"
#include "platform/random.hpp"
#include "platform/secure_wipe.hpp"
#include "platform/wide_text.hpp"

#include <windows.h>
#include <winhttp.h>

#include <cctype>
#include <memory>
#include <string>
#include <string_view>

namespace quellmar::platform {
namespace {

// As many as a browser would follow before giving up.
constexpr int MAX_REDIRECTS = 30;

// Same wording as the libcurl build: whole seconds as seconds, anything else in milliseconds.
std::string duration_text(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) {
        const long long seconds = limit.count() / 1000;
        return std::to_string(seconds) + (seconds == 1 ? " Sekunde" : " Sekunden");
    }
    return std::to_string(limit.count()) + " Millisekunden";
}

// WinHTTP's own text for its error codes lives in winhttp.dll.
std::string error_text(DWORD code) {
    // GetModuleHandleW only finds winhttp.dll if it is already loaded. Codes inside WinHTTP's
    // range are looked up there and all others in the system table.
    HMODULE module = GetModuleHandleW(L"winhttp.dll");
    const bool own_code = module && code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST;
    std::string message = windows_message(code, own_code ? module : nullptr);
    while (!message.empty() && message.back() == '.') message.pop_back();
    // A code with no text becomes, for example, "Fehler 12345".
    if (message.empty()) message = "Fehler " + std::to_string(code);
    return message;
}

// Owns one HINTERNET and closes it when destroyed or reset; it cannot be copied. In send, the
// request is declared after the connection, so the request closes first.
class Handle {
public:
    Handle() = default;
    explicit Handle(HINTERNET handle) : handle_(handle) {}
    ~Handle() {
        if (handle_) WinHttpCloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HINTERNET get() const { return handle_; }
    void reset(HINTERNET handle) {
        if (handle_) WinHttpCloseHandle(handle_);
        handle_ = handle;
    }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HINTERNET handle_ = nullptr;
};

// Where a request failed decides which time-out its time-out error names.
enum class Stage { connect, receive };

// The pieces that WinHttpConnect and WinHttpOpenRequest take, cut out of one address.
struct Address {
    bool secure = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;  // path and query
};

// The body of one request, wiped when it goes: it may hold a password.
struct Body {
    std::string bytes;
    // The destructor also runs when send throws, so the bytes are wiped on every way out.
    ~Body() { secure_wipe(bytes.data(), bytes.size()); }
};

// Encodes only the quote, CR and LF, so the name cannot close the quoted string or end the header
// line. For example, a"b becomes a%22b.
std::string quote_part_name(std::string_view name) {
    // As browsers write a form field name into its Content-Disposition.
    std::string quoted;
    for (const char c : name) {
        if (c == '"') quoted += "%22";
        else if (c == '\r') quoted += "%0D";
        else if (c == '\n') quoted += "%0A";
        else quoted.push_back(c);
    }
    return quoted;
}

// 24 dashes followed by 24 hex digits from 12 random bytes, 48 characters in all. For example, the
// byte 0xA7 adds "a7".
std::string new_boundary() {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string boundary(24, '-');
    for (const unsigned char byte : random_bytes(12)) {
        boundary.push_back(HEX[byte >> 4]);
        boundary.push_back(HEX[byte & 0x0F]);
    }
    return boundary;
}

// The scheme of an address, in lower case; empty when it has none.
std::string scheme_of(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return {};
    std::string scheme;
    for (const char c : url.substr(0, colon)) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return {};
        scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return scheme;
}

// A Location value made absolute against the address it came from.
std::string resolve_location(const std::string& base, const std::string& location) {
    if (!scheme_of(location).empty()) return location;
    const std::string scheme = scheme_of(base);
    if (location.starts_with("//")) return scheme + ":" + location;
    const auto authority = base.find("//");
    const std::size_t after_authority = authority == std::string::npos ? 0 : authority + 2;
    const auto path_start = base.find_first_of("/?#", after_authority);
    const std::string origin = base.substr(0, path_start);
    const std::string path = path_start == std::string::npos || base[path_start] != '/'
                                 ? std::string("/")
                                 : base.substr(path_start, base.find_first_of("?#", path_start) - path_start);
    if (location.starts_with("/")) return origin + location;
    if (location.starts_with("?")) return origin + path + location;
    return origin + path.substr(0, path.rfind('/') + 1) + location;
}

}  // namespace

// Per-session state: the WinHTTP session handle and the extra roots, shared by every request of
// the session.
struct HttpsSession::State {
    HttpsOptions options;
    // Keeps the session's cookies; connections and requests are opened under it for each call to
    // send.
    Handle session;
    std::unique_ptr<CertificateBundle> extra_roots;  // read at the first https request

    // Loads the bundle on first use. send calls this only when extra_ca_file holds a value, and
    // check_certificate relies on that call having happened first.
    const CertificateBundle& bundle() {
        if (!extra_roots) extra_roots = std::make_unique<CertificateBundle>(*options.extra_ca_file);
        return *extra_roots;
    }

    // With an extra bundle WinHTTP lets an unknown root pass; the bundle then
    // decides, once the handshake is done and before the body is sent.
    void check_certificate(const std::string& url, HINTERNET request) {
        PCCERT_CONTEXT server = nullptr;
        DWORD size = sizeof(server);
        if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &server, &size) || !server)
            fail(url, ERROR_WINHTTP_SECURE_INVALID_CERT, Stage::connect);
        const bool trusted = extra_roots->vouches_for(server);
        // The certificate context is freed before a possible throw.
        CertFreeCertificateContext(server);
        if (!trusted) fail(url, ERROR_WINHTTP_SECURE_INVALID_CA, Stage::connect);
    }

    // Never returns; the code decides the kind of HttpsError. For a time-out, the stage decides
    // whether the connect limit or the receive limit is named.
    [[noreturn]] void fail(const std::string& url, DWORD code, Stage stage) const {
        const std::string reason = error_text(code);
        switch (code) {
            case ERROR_WINHTTP_TIMEOUT:
                if (stage == Stage::receive)
                    throw HttpsError(HttpsError::Kind::timeout,
                                     "Von " + url + " kamen " + duration_text(options.limits.receive_timeout) +
                                         " lang keine Daten.");
                throw HttpsError(HttpsError::Kind::timeout,
                                 "Die Verbindung zu " + url + " kam nicht innerhalb von " +
                                     duration_text(options.limits.connect_timeout) + " zustande.");
            case ERROR_WINHTTP_SECURE_FAILURE:
            case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
            case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
            case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
            case ERROR_WINHTTP_SECURE_CERT_REVOKED:
            case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
            case ERROR_WINHTTP_SECURE_INVALID_CA:
            case ERROR_WINHTTP_SECURE_INVALID_CERT:
                throw HttpsError(HttpsError::Kind::certificate,
                                 "Das Zertifikat von " + url + " wurde nicht anerkannt (" + reason + ").");
            case ERROR_WINHTTP_CANNOT_CONNECT:
            case ERROR_WINHTTP_CONNECTION_ERROR:
            case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
                throw HttpsError(HttpsError::Kind::connection,
                                 "Die Verbindung zu " + url + " ist fehlgeschlagen (" + reason + ").");
            default:
                throw HttpsError(HttpsError::Kind::other,
                                 "Die Anfrage an " + url + " ist fehlgeschlagen (" + reason + ").");
        }
    }

    // Rejects any scheme but http and https before WinHttpCrackUrl sees the address.
    Address split(const std::string& url) const {
        const std::string scheme = scheme_of(url);
        if (scheme != "http" && scheme != "https")
            throw HttpsError(HttpsError::Kind::other, "Die Anfrage an " + url +
                                                          " ist fehlgeschlagen (Protokoll nicht unterstützt).");
        std::wstring wide = to_wide(url);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof(parts);
        // Lengths of -1 with null pointers make WinHttpCrackUrl point into `wide` instead of
        // copying, so `wide` must live until the pieces are copied out below.
        parts.dwHostNameLength = static_cast<DWORD>(-1);
        parts.dwUrlPathLength = static_cast<DWORD>(-1);
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts))
            fail(url, GetLastError(), Stage::connect);
        Address address;
        address.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
        address.host.assign(parts.lpszHostName, parts.dwHostNameLength);
        // WinHttpCrackUrl gives the scheme's default port when the address names none.
        address.port = parts.nPort;
        address.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
        if (parts.lpszExtraInfo) {
            // The fragment never goes on the wire.
            std::wstring extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
            // For example, "?a=1#top" keeps only "?a=1".
            extra = extra.substr(0, extra.find(L'#'));
            address.path += extra;
        }
        if (address.path.empty()) address.path = L"/";
        return address;
    }

    // One request and its answer, without following any redirect. `location`
    // receives the Location header of the answer.
    HttpsResponse send(const std::string& url, const wchar_t* verb, const HeaderFields& headers,
                       const std::string& content_type, Body* body, std::string& location) {
        const Address address = split(url);
        const bool own_roots = address.secure && options.extra_ca_file.has_value();
        // Loads the bundle before anything is sent, so an unreadable file ends the request before
        // any connection is made.
        if (own_roots) bundle();
        Handle connection(WinHttpConnect(session.get(), address.host.c_str(), address.port, 0));
        if (!connection) fail(url, GetLastError(), Stage::connect);
        Handle request(WinHttpOpenRequest(connection.get(), verb, address.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                          WINHTTP_DEFAULT_ACCEPT_TYPES, address.secure ? WINHTTP_FLAG_SECURE : 0));
        if (!request) fail(url, GetLastError(), Stage::connect);

        // WinHTTP must not follow redirects itself; get does it by hand and checks each target's
        // scheme.
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));
        if (own_roots) {
            // Only the unknown-root check is switched off; WinHTTP still checks name, date and the
            // rest, and check_certificate decides about the root.
            DWORD security = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
            if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_SECURITY_FLAGS, &security, sizeof(security)))
                fail(url, GetLastError(), Stage::connect);
        }

        // ADD|REPLACE lets a caller's header of the same name replace the default Accept.
        std::wstring header_text = L"Accept: */*\r\n";
        for (const auto& [name, value] : headers) header_text += to_wide(name + ": " + value) + L"\r\n";
        if (!content_type.empty()) header_text += to_wide("Content-Type: " + content_type) + L"\r\n";
        if (!WinHttpAddRequestHeaders(request.get(), header_text.c_str(), static_cast<DWORD>(header_text.size()),
                                      WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
            fail(url, GetLastError(), Stage::connect);

        // The head goes first: the body may carry a password and waits for the certificate check.
        const DWORD body_size = body ? static_cast<DWORD>(body->bytes.size()) : 0;
        // Only the head goes out here, with the full body length announced, so the body can wait
        // for the certificate check.
        if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                                body_size, 0))
            fail(url, GetLastError(), Stage::connect);
        if (own_roots) check_certificate(url, request.get());
        // WinHttpWriteData may take less than asked, so the loop writes until the whole body is
        // sent. A write of 0 bytes ends the request instead of looping forever.
        for (DWORD sent = 0; sent < body_size;) {
            DWORD written = 0;
            if (!WinHttpWriteData(request.get(), body->bytes.data() + sent, body_size - sent, &written) ||
                written == 0)
                fail(url, GetLastError(), Stage::receive);
            sent += written;
        }
        if (!WinHttpReceiveResponse(request.get(), nullptr)) fail(url, GetLastError(), Stage::receive);

        HttpsResponse response;
        DWORD status = 0;
        DWORD size = sizeof(status);
        // The status is read as a number; the reason phrase and Location are read as text, and
        // each is empty when missing.
        if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
            fail(url, GetLastError(), Stage::receive);
        response.status = static_cast<long>(status);
        response.reason = query_text(request.get(), WINHTTP_QUERY_STATUS_TEXT);
        location = query_text(request.get(), WINHTTP_QUERY_LOCATION);

        // A count of 0 bytes available means the body is complete. Each round grows the body by
        // the count, reads into the new space, then shrinks it to the bytes actually read.
        for (;;) {
            DWORD available = 0;
            if (!WinHttpQueryDataAvailable(request.get(), &available)) fail(url, GetLastError(), Stage::receive);
            if (available == 0) break;
            const std::size_t used = response.body.size();
            response.body.resize(used + available);
            DWORD read = 0;
            if (!WinHttpReadData(request.get(), response.body.data() + used, available, &read))
                fail(url, GetLastError(), Stage::receive);
            response.body.resize(used + read);
        }
        // The address of this single request; get passes in the current hop.
        response.effective_url = url;
        return response;
    }

    // The first call only asks for the size in bytes; a missing header fails with another error
    // and gives empty text. After the second call, size holds the text length without its
    // terminating zero, which the resize drops.
    static std::string query_text(HINTERNET request, DWORD what) {
        DWORD size = 0;
        WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                            WINHTTP_NO_HEADER_INDEX);
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
        std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
        if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                                 WINHTTP_NO_HEADER_INDEX))
            return {};
        text.resize(size / sizeof(wchar_t));
        return from_wide(text);
    }
};

// WinHTTP needs no process-wide set-up, unlike the libcurl build.
HttpsSession::HttpsSession(HttpsOptions options) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
    // No user agent, as with the posix build; cookies are kept per session handle.
    state_->session.reset(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, 0));
    if (!state_->session)
        throw HttpsError(HttpsError::Kind::other, "Die HTTPS-Verbindung konnte nicht vorbereitet werden.");
    // Limits are in milliseconds, as WinHttpSetTimeouts takes them.
    const int connect = static_cast<int>(state_->options.limits.connect_timeout.count());
    const int receive = static_cast<int>(state_->options.limits.receive_timeout.count());
    // Name resolution counts towards connecting; sending and each wait for answer data are bounded by the receive limit.
    WinHttpSetTimeouts(state_->session.get(), connect, connect, receive, receive);
    // TLS 1.2 at least; systems that do not know TLS 1.3 refuse the whole
    // option with it, so they are asked again without it.
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
#ifdef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
    // TLS 1.2 and 1.3 are asked for together first; if that is refused, the plain TLS 1.2 setting
    // below runs. Without the 1.3 flag in the headers, only the TLS 1.2 setting is made.
    DWORD with_newest = protocols | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    if (!WinHttpSetOption(state_->session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &with_newest, sizeof(with_newest)))
#endif
        WinHttpSetOption(state_->session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols));
}

// Closes the session handle through Handle's destructor.
HttpsSession::~HttpsSession() = default;

// Builds the whole multipart body in one buffer and sends it in one request, with no redirect
// following.
HttpsResponse HttpsSession::post_multipart(const std::string& url, const FormFields& fields,
                                           const HeaderFields& headers) {
    const std::string boundary = new_boundary();
    Body body;
    // The closing "--" boundary "--\r\n" is the boundary plus 6 characters. For each field, 64
    // covers the 49 fixed characters around the name and value.
    std::size_t size = boundary.size() + 6;
    for (const auto& [name, value] : fields) size += boundary.size() + name.size() + value.size() + 64;
    body.bytes.reserve(size);  // one buffer, so no partial copy of a value is left behind
    for (const auto& [name, value] : fields) {
        body.bytes += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + quote_part_name(name) +
                      "\"\r\n\r\n";
        body.bytes += value;
        body.bytes += "\r\n";
    }
    body.bytes += "--" + boundary + "--\r\n";
    std::string location;
    // Location is not used, so a redirect answer is returned as it is.
    return state_->send(url, L"POST", headers, "multipart/form-data; boundary=" + boundary, &body, location);
}

// Follows redirects by hand. Each target is resolved and checked for https before it is asked for.
HttpsResponse HttpsSession::get(const std::string& url, const HeaderFields& headers) {
    std::string current = url;
    for (int redirects = 0;; ++redirects) {
        std::string location;
        HttpsResponse response = state_->send(current, L"GET", headers, {}, nullptr, location);
        // Only these five statuses with a Location count as redirects; any other answer, such as
        // 300 or 304, is returned as it is.
        const bool redirect = (response.status == 301 || response.status == 302 || response.status == 303 ||
                               response.status == 307 || response.status == 308) &&
                              !location.empty();
        if (!redirect) return response;
        // Resolved against the current hop, not the first address.
        const std::string target = resolve_location(current, location);
        // A redirect may never leave encryption, whatever the first address was.
        if (scheme_of(target) != "https")
            throw HttpsError(HttpsError::Kind::other, "Die Weiterleitung von " + url + " nach " + location +
                                                          " wurde abgelehnt, weil sie nicht über HTTPS führt.");
        // With MAX_REDIRECTS at 30, 30 redirects are followed. If the 31st request answers with
        // another redirect, redirects is 30, 31 > 30 holds, and the request fails.
        if (redirects + 1 > MAX_REDIRECTS)
            throw HttpsError(HttpsError::Kind::other, "Die Anfrage an " + url + " ist fehlgeschlagen (mehr als " +
                                                          std::to_string(MAX_REDIRECTS) + " Weiterleitungen).");
        current = target;
    }
}

}  // namespace quellmar::platform
