// Transport: a TLS listener on loopback with one thread per connection, and
// the plain-HTTP admin listener that replaces the scenario while running.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include "gateway.hpp"
#include "scenario.hpp"

namespace quellmar::sim {

// Both loops run until the process ends; each connection gets its own thread.
void serve_https(boost::asio::ip::tcp::acceptor& acceptor, boost::asio::ssl::context& tls, Gateway& gateway);
void serve_admin(boost::asio::ip::tcp::acceptor& acceptor, ScenarioStore& scenarios);

}  // namespace quellmar::sim
