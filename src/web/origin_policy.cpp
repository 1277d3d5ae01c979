#include "web/origin_policy.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "frame/outside_addresses.hpp"

namespace quellmar::web {
namespace {

std::string lower_ascii(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Compares only the last suffix.size() bytes, both sides lowercased; a text shorter than the
// suffix never matches.
bool ends_with_case_insensitive(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           lower_ascii(text.substr(text.size() - suffix.size())) == lower_ascii(suffix);
}

struct HostAndPort {
    std::string host;                 // lower case, without brackets
    std::optional<std::string> port;  // as written, absent when empty
};

// Splits "host", "host:port" or "[v6]:port" the way browsers write them.
HostAndPort split_host_port(std::string_view hostinfo) {
    HostAndPort result;
    std::string_view port;
    // For "[::1]:8765" the host is "::1" and the port "8765"; without a closing bracket everything
    // after the opening one is the host and no port is read.
    if (const auto open = hostinfo.find('['); open != std::string_view::npos) {
        std::string_view bracketed = hostinfo.substr(open + 1);
        const auto close = bracketed.find(']');
        result.host = lower_ascii(bracketed.substr(0, close));
        if (close != std::string_view::npos) {
            std::string_view rest = bracketed.substr(close + 1);
            if (const auto colon = rest.find(':'); colon != std::string_view::npos) port = rest.substr(colon + 1);
        }
    } else {
        // Only the first colon splits, so "localhost:80:90" gives host "localhost" and port
        // "80:90", which valid_port then refuses.
        const auto colon = hostinfo.find(':');
        result.host = lower_ascii(hostinfo.substr(0, colon));
        if (colon != std::string_view::npos) port = hostinfo.substr(colon + 1);
    }
    if (!port.empty()) result.port = std::string(port);
    return result;
}

// Leading zeros are part of a valid port ("08765" is 8765), so the range is
// checked on the value while it grows, not on the number of digits.
std::optional<int> valid_port(const std::optional<std::string>& port) {
    if (!port) return std::nullopt;
    int value = 0;
    for (char c : *port) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked after each digit, so "65536" fails on its last digit and value never grows past
        // 655359.
        if (value > 65535) return std::nullopt;
    }
    return value;
}

bool is_local_name(std::string_view host) { return host == "localhost" || host == "127.0.0.1"; }

bool is_scheme_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

}  // namespace

bool is_loopback_client(std::string_view client_host) {
    return client_host == "127.0.0.1" || client_host == "::1";
}

bool origin_is_allowed(std::string_view origin, int server_port, std::string_view client_host,
                       std::string_view private_network_suffix) {
    if (origin.empty()) return true;

    std::string scheme;
    std::string_view rest = origin;
    // A scheme is taken only when the text before the first colon starts with a letter and holds
    // only letters, digits, '+', '-' or '.'; otherwise it stays empty and neither allow rule below
    // can match.
    if (const auto colon = origin.find(':');
        colon != std::string_view::npos && colon > 0 &&
        std::isalpha(static_cast<unsigned char>(origin[0])) &&
        std::all_of(origin.begin(), origin.begin() + static_cast<std::ptrdiff_t>(colon), is_scheme_char)) {
        scheme = lower_ascii(origin.substr(0, colon));
        rest = origin.substr(colon + 1);
    }
    std::string_view netloc;
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        netloc = rest.substr(0, rest.find_first_of("/?#"));
    }
    if (const auto at = netloc.rfind('@'); at != std::string_view::npos) netloc.remove_prefix(at + 1);
    const HostAndPort parts = split_host_port(netloc);

    if (scheme == "http" && is_local_name(parts.host)) {
        const std::optional<int> port = valid_port(parts.port);
        return port && (*port == LEGACY_PORT || *port == server_port);
    }
    return is_loopback_client(client_host) && scheme == "https" && !parts.host.empty() &&
           ends_with_case_insensitive(parts.host, private_network_suffix);
}

bool origin_is_allowed(std::string_view origin, int server_port, std::string_view client_host) {
    return origin_is_allowed(origin, server_port, client_host, frame::private_network_host_suffix());
}

bool host_is_allowed(std::string_view host_header, int server_port, std::string_view client_host,
                     std::string_view private_network_suffix) {
    const HostAndPort parts = split_host_port(host_header);
    // Exact texts only: a rebound name must never pass by pattern.
    if (is_local_name(parts.host)) {
        // The port is compared as text, so "localhost:03000" does not match and a local Host
        // without a port is refused.
        return parts.port == std::to_string(server_port) || parts.port == std::to_string(LEGACY_PORT);
    }
    return is_loopback_client(client_host) && !parts.host.empty() &&
           ends_with_case_insensitive(parts.host, private_network_suffix);
}

bool host_is_allowed(std::string_view host_header, int server_port, std::string_view client_host) {
    return host_is_allowed(host_header, server_port, client_host, frame::private_network_host_suffix());
}

}  // namespace quellmar::web
