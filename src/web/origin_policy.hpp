// Which browser pages may use the API (the Origin header) and which host
// names a request may address (the Host header, against DNS rebinding).
#pragma once

#include <string>
#include <string_view>

namespace quellmar::web {

inline constexpr int LEGACY_PORT = 3000;

bool origin_is_allowed(std::string_view origin, int server_port, std::string_view client_host,
                       std::string_view private_network_suffix);
bool origin_is_allowed(std::string_view origin, int server_port, std::string_view client_host);

// A present Host header must name 127.0.0.1 or localhost with the server's
// own port or 3000, or (from a loopback client) a host of the private network.
bool host_is_allowed(std::string_view host_header, int server_port, std::string_view client_host,
                     std::string_view private_network_suffix);
bool host_is_allowed(std::string_view host_header, int server_port, std::string_view client_host);

bool is_loopback_client(std::string_view client_host);

}  // namespace quellmar::web
