// The HTTPS session over libcurl (OpenSSL). One easy handle per session keeps
// the in-memory cookie jar and the connection; the wait for answer data is
// timed by the last byte seen, because curl's low-speed limit averages over a
// window and fires late.
#include "platform/https_transport.hpp"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <mutex>
#include <string_view>

namespace quellmar::platform {
namespace {

using Clock = std::chrono::steady_clock;

// As many as a browser would follow before giving up.
constexpr long MAX_REDIRECTS = 30;

// Runs curl_global_init once per process, before the first handle is made. If the lambda throws,
// call_once does not mark the flag, so the next session tries again.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw HttpsError(HttpsError::Kind::other, "Die HTTPS-Bibliothek konnte nicht gestartet werden.");
    });
}

// Whole seconds are written as seconds, with the singular for 1; anything else is written in
// milliseconds. For example, 30000 gives "30 Sekunden" and 1500 gives "1500 Millisekunden".
std::string duration_text(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) {
        const long long seconds = limit.count() / 1000;
        return std::to_string(seconds) + (seconds == 1 ? " Sekunde" : " Sekunden");
    }
    return std::to_string(limit.count()) + " Millisekunden";
}

// A part body read straight from the caller's text, so curl keeps no copy
// of a value (the login field holds the password).
struct PartSource {
    // Points at the value inside the caller's FormFields, which must stay unchanged until
    // curl_easy_perform returns.
    const std::string* text = nullptr;
    // Bytes of the value already handed to curl; seek_part moves it back when curl rewinds.
    std::size_t position = 0;
};

// Copies as much of the rest of the value as fits in curl's buffer of size*count bytes. Returning
// 0 at the end tells curl the part is complete. For example, a 10-byte value with room for 4 is
// read as 4, 4, 2, then 0.
std::size_t read_part(char* buffer, std::size_t size, std::size_t count, void* arg) {
    auto* source = static_cast<PartSource*>(arg);
    const std::size_t room = size * count;
    const std::size_t left = source->text->size() - source->position;
    const std::size_t chunk = left < room ? left : room;
    std::memcpy(buffer, source->text->data() + source->position, chunk);
    source->position += chunk;
    return chunk;
}

// Lets curl rewind a part, for example to send the body again. Only SEEK_SET to an offset from 0
// up to the value's length is accepted; anything else tells curl it cannot seek.
int seek_part(void* arg, curl_off_t offset, int origin) {
    auto* source = static_cast<PartSource*>(arg);
    if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > source->text->size())
        return CURL_SEEKFUNC_CANTSEEK;
    source->position = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

// These deleters let unique_ptr free the MIME tree and the header list on every way out of a
// request, exceptions included.
struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

// Per-session state. The callbacks get a pointer to it as their user argument and fill its
// per-request fields during curl_easy_perform.
struct HttpsSession::State {
    HttpsOptions options;
    // Owned easy handle; the destructor frees it. It keeps cookies and the connection from one
    // request to the next.
    CURL* handle = nullptr;
    // Empty when no extra file was given. prepare installs the TLS callback only when it is not
    // empty.
    std::string extra_ca;  // as a C string for the TLS set-up callback

    // Per request.
    HttpsResponse response;
    // Time of the last byte in either direction; on_progress measures the receive time-out from
    // here.
    Clock::time_point last_activity;
    // Stays false while connecting, so the receive time-out does not count connection time.
    bool transfer_started = false;
    // Upload count at the previous progress call; a change counts as activity.
    curl_off_t last_uploaded = 0;
    // Set when on_progress aborts, so finish can tell this abort from curl's own errors.
    bool receive_timed_out = false;
    // Lets finish name the unreadable certificate file instead of giving a general certificate
    // error.
    bool extra_ca_failed = false;
    // finish rejects an answer that ends while this is still false.
    bool head_complete = false;  // the blank line after the latest status line arrived
    std::string location;  // the Location header of the latest answer

    // Frees the easy handle, which ends the session's cookies and connection.
    ~State() {
        if (handle) curl_easy_cleanup(handle);
    }

    void touch() { last_activity = Clock::now(); }

    void prepare(const std::string& url, char* detail);
    HttpsResponse finish(const std::string& url, CURLcode code, const char* detail);

    // Appends each chunk to the body and counts it as activity. The full count is always returned,
    // because returning less makes curl abort the transfer.
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* arg) {
        auto* state = static_cast<State*>(arg);
        state->touch();
        state->response.body.append(data, size * count);
        return size * count;
    }

    // curl calls this once per header line, line break included. It tracks the reason phrase, the
    // end of the head and the Location header, and each line counts as activity.
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* arg) {
        auto* state = static_cast<State*>(arg);
        state->touch();
        std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            // "HTTP/1.1 404 Not Found": a later status line (after 100 Continue) replaces an earlier one.
            state->response.reason.clear();
            state->location.clear();
            state->head_complete = false;
            // The reason is the text after the second space. For example, "HTTP/1.1 404 Not
            // Found\r\n" has spaces at 8 and 12, which gives "Not Found". A status line without a
            // second space leaves the reason empty.
            const auto first = line.find(' ');
            const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
            if (second != std::string_view::npos) {
                std::string_view reason = line.substr(second + 1);
                while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) reason.remove_suffix(1);
                state->response.reason = std::string(reason);
            }
        } else if (line == "\r\n" || line == "\n") {
            // Goes back to false when a later status line follows, such as the one after 100
            // Continue.
            state->head_complete = true;
        } else if (line.size() > 9 && strncasecmp(line.data(), "location:", 9) == 0) {
            std::string_view target = line.substr(9);
            while (!target.empty() && (target.front() == ' ' || target.front() == '\t')) target.remove_prefix(1);
            while (!target.empty() && (target.back() == '\r' || target.back() == '\n' || target.back() == ' '))
                target.remove_suffix(1);
            state->location = std::string(target);
        }
        return size * count;
    }

    // curl calls this again and again during a transfer, and a non-zero return aborts
    // curl_easy_perform. Only the upload count is used here; download activity comes through touch
    // in on_body and on_header.
    static int on_progress(void* arg, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
        auto* state = static_cast<State*>(arg);
        const auto now = Clock::now();
        if (!state->transfer_started) {
            // Connecting (TLS included) is bounded by the connect time-out alone.
            curl_off_t pretransfer = 0;
            curl_easy_getinfo(state->handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
            // The pre-transfer time stays 0 until curl has finished connecting. Until then, and
            // while nothing has been uploaded, only the connect time-out applies.
            if (pretransfer <= 0 && uploaded == 0) return 0;
            state->transfer_started = true;
            // The receive clock starts when the transfer is first seen, not when prepare ran.
            state->last_activity = now;
        }
        if (uploaded != state->last_uploaded) {
            state->last_uploaded = uploaded;
            state->last_activity = now;
        }
        // For example, with a 30-second receive limit, a server that takes the request and then
        // sends nothing causes an abort about 30 seconds after the last byte.
        if (now - state->last_activity > state->options.limits.receive_timeout) {
            state->receive_timed_out = true;
            return 1;
        }
        return 0;
    }

    // curl calls this while it sets up the TLS context for a connection. The extra file is loaded
    // into the same store, so both sets of roots count.
    static CURLcode on_ssl_context(CURL*, void* ssl_context, void* arg) {
        auto* state = static_cast<State*>(arg);
        X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
        // Added to the store curl has already filled from the system's certificates.
        if (!store || X509_STORE_load_file(store, state->extra_ca.c_str()) != 1) {
            // Clears OpenSSL's error queue, so the failed load leaves no stale errors for later
            // TLS calls on this thread.
            ERR_clear_error();
            state->extra_ca_failed = true;
            // Ends the request. The flag lets finish report the file by name.
            return CURLE_SSL_CACERT_BADFILE;
        }
        return CURLE_OK;
    }
};

// Global set-up comes first, because it must run before curl_easy_init.
HttpsSession::HttpsSession(HttpsOptions options) : state_(std::make_unique<State>()) {
    global_init();
    state_->options = std::move(options);
    state_->handle = curl_easy_init();
    if (!state_->handle)
        throw HttpsError(HttpsError::Kind::other, "Die HTTPS-Verbindung konnte nicht vorbereitet werden.");
    // Keeps the path as a narrow string whose c_str() the TLS callback passes to OpenSSL.
    if (state_->options.extra_ca_file) state_->extra_ca = state_->options.extra_ca_file->string();
    // An empty file name switches on the in-memory cookie engine without reading anything.
    curl_easy_setopt(state_->handle, CURLOPT_COOKIEFILE, "");
}

// Defined here, where State is complete, so that unique_ptr can destroy it and free the easy
// handle.
HttpsSession::~HttpsSession() = default;

// Options every request sets afresh, since the handle carries the last
// request's settings over.
void HttpsSession::State::prepare(const std::string& url, char* detail) {
    State& state = *this;
    CURL* handle = state.handle;
    // Resets every per-request field, since the callbacks only append or set them during the next
    // perform.
    state.response = HttpsResponse{};
    state.transfer_started = false;
    state.last_uploaded = 0;
    state.receive_timed_out = false;
    state.extra_ca_failed = false;
    state.head_complete = false;
    state.location.clear();
    state.touch();

    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // The first address may be http or https; any other scheme makes curl fail with
    // CURLE_UNSUPPORTED_PROTOCOL.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // Stops curl from using signals for its time-outs.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Posts never follow redirects. get turns following on after prepare returns.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Checks the certificate chain and that the certificate matches the host name.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Only the connect limit is given to curl; on_progress enforces the receive limit.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(state.options.limits.connect_timeout.count()));
    // Every callback gets &state, which stays at one address because the session owns it through
    // unique_ptr.
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &State::on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &State::on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &state);
    // Without this, curl never calls on_progress and the receive time-out does nothing.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &State::on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &state);
    // detail is the caller's stack buffer of CURL_ERROR_SIZE bytes. post_multipart and get clear
    // this option before they return, so curl keeps no pointer to it.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
    // The callback is installed only when an extra file was given. A TLS backend without context
    // callbacks refuses the option, and that is reported as a certificate error.
    if (!state.extra_ca.empty()) {
        if (curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &State::on_ssl_context) != CURLE_OK)
            throw HttpsError(HttpsError::Kind::certificate,
                             "Zusätzliche Zertifikate werden von dieser HTTPS-Bibliothek nicht unterstützt.");
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &state);
    }
}

// Turns curl's outcome into the answer or the one error the caller sees.
HttpsResponse HttpsSession::State::finish(const std::string& url, CURLcode code, const char* detail) {
    State& state = *this;
    CURL* handle = state.handle;
    if (code != CURLE_OK) {
        // curl's detailed message is preferred; when the buffer stayed empty, the general text for
        // the code is used.
        const std::string reason = detail[0] ? std::string(detail) : std::string(curl_easy_strerror(code));
        // These flags are checked before the code, because an abort by on_progress or
        // on_ssl_context comes back under another code.
        if (state.receive_timed_out)
            throw HttpsError(HttpsError::Kind::timeout,
                             "Von " + url + " kamen " + duration_text(state.options.limits.receive_timeout) +
                                 " lang keine Daten.");
        if (state.extra_ca_failed)
            throw HttpsError(HttpsError::Kind::certificate,
                             "Die Zertifikatsdatei " + state.extra_ca + " konnte nicht gelesen werden.");
        switch (code) {
            // No other curl time-out is set, so this code means the connect limit ran out.
            case CURLE_OPERATION_TIMEDOUT:
                throw HttpsError(HttpsError::Kind::timeout,
                                 "Die Verbindung zu " + url + " kam nicht innerhalb von " +
                                     duration_text(state.options.limits.connect_timeout) + " zustande.");
            case CURLE_PEER_FAILED_VERIFICATION:
            case CURLE_SSL_CACERT_BADFILE:
            case CURLE_SSL_CERTPROBLEM:
            case CURLE_SSL_ISSUER_ERROR:
            case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
                throw HttpsError(HttpsError::Kind::certificate,
                                 "Das Zertifikat von " + url + " wurde nicht anerkannt (" + reason + ").");
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
            case CURLE_COULDNT_CONNECT:
            case CURLE_SSL_CONNECT_ERROR:
            case CURLE_SEND_ERROR:
            case CURLE_RECV_ERROR:
            case CURLE_GOT_NOTHING:
            case CURLE_PARTIAL_FILE:
                throw HttpsError(HttpsError::Kind::connection,
                                 "Die Verbindung zu " + url + " ist fehlgeschlagen (" + reason + ").");
            default:
                throw HttpsError(HttpsError::Kind::other,
                                 "Die Anfrage an " + url + " ist fehlgeschlagen (" + reason + ").");
        }
    }

    // curl takes a connection closed inside the head for the end of an answer.
    if (!state.head_complete)
        throw HttpsError(HttpsError::Kind::connection,
                         "Die Verbindung zu " + url + " ist fehlgeschlagen (die Antwort brach vor dem Ende ihres "
                                                      "Kopfes ab).");
    // Status of the last answer received; for get this is the answer after any redirects.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &state.response.status);
    char* effective = nullptr;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
    // For get, this is the last address asked. It falls back to the given address if curl reports
    // none.
    state.response.effective_url = effective ? effective : url;
    // The response is moved out; prepare resets it before the next request.
    return std::move(state.response);
}

HttpsResponse HttpsSession::post_multipart(const std::string& url, const FormFields& fields,
                                           const HeaderFields& headers) {
    State& state = *state_;
    CURL* handle = state.handle;
    // Lives on this stack frame until finish has read it.
    char detail[CURL_ERROR_SIZE] = {};
    state.prepare(url, detail);

    // Sized once and never resized, so the pointers handed to curl for each part stay valid.
    std::vector<PartSource> sources(fields.size());
    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(handle));
    for (std::size_t index = 0; index < fields.size(); ++index) {
        sources[index].text = &fields[index].second;
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_name(part, fields[index].first.c_str());
        // The length is given up front, so curl knows each part's size without reading it first.
        curl_mime_data_cb(part, static_cast<curl_off_t>(fields[index].second.size()), &read_part, &seek_part,
                          nullptr, &sources[index]);
        // Clearing the type leaves each part with only its Content-Disposition line.
        curl_mime_type(part, nullptr);
    }

    curl_slist* raw_list = nullptr;
    // Each pair becomes one "Name: value" line in the order given.
    for (const auto& [name, value] : headers) raw_list = curl_slist_append(raw_list, (name + ": " + value).c_str());
    // An empty Expect header keeps curl from waiting for 100 Continue.
    raw_list = curl_slist_append(raw_list, "Expect:");
    // From here on the list is freed on every way out, including a throw from finish.
    std::unique_ptr<curl_slist, ListDeleter> header_list(raw_list);

    curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());

    // Blocks until the answer is complete or fails; all callbacks run inside this call.
    const CURLcode code = curl_easy_perform(handle);

    // Nothing of this request may outlive it inside the handle.
    curl_easy_setopt(handle, CURLOPT_MIMEPOST, nullptr);
    // The header list and the MIME tree are freed when this function returns, so the handle must
    // not keep pointers to them.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
    // The error buffer points into this stack frame.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    return state.finish(url, code, detail);
}

// Follows redirects inside curl, allowing only https targets, and reports a refused target
// separately from other failures.
HttpsResponse HttpsSession::get(const std::string& url, const HeaderFields& headers) {
    State& state = *state_;
    CURL* handle = state.handle;
    char detail[CURL_ERROR_SIZE] = {};
    state.prepare(url, detail);

    curl_slist* raw_list = nullptr;
    for (const auto& [name, value] : headers) raw_list = curl_slist_append(raw_list, (name + ": " + value).c_str());
    std::unique_ptr<curl_slist, ListDeleter> header_list(raw_list);

    // Switches the handle back to GET after a previous post that set a MIME body.
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());
    // Up to MAX_REDIRECTS hops are followed before curl gives up with an error.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    // A redirect may never leave encryption, whatever the first address was.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");

    const CURLcode code = curl_easy_perform(handle);

    // curl refuses the scheme of a redirect target with the same code as
    // that of a first address; only the former leaves a Location behind.
    const std::string refused = code == CURLE_UNSUPPORTED_PROTOCOL ? state.location : std::string();
    // Reset so that a later post neither sends these headers nor follows redirects.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    // The refused target is named as it stood in the Location header.
    if (!refused.empty())
        throw HttpsError(HttpsError::Kind::other, "Die Weiterleitung von " + url + " nach " + refused +
                                                      " wurde abgelehnt, weil sie nicht über HTTPS führt.");
    return state.finish(url, code, detail);
}

}  // namespace quellmar::platform
