// The server on the old port 3000: sends old bookmarks on to the current
// port, with nothing logged.
#pragma once

#include "web/http_connection.hpp"

namespace quellmar::web {

class LegacyRedirectHandler : public ConnectionHandler {
public:
    explicit LegacyRedirectHandler(int target_port) : target_port_(target_port) {}

    HttpAnswer handle(const RequestHead& head, const BodyReader& read_body) override;
    HttpAnswer unparsable(std::string_view request_line) override;
    void answer_lost(const std::exception&) override {}

private:
    const int target_port_;
};

}  // namespace quellmar::web
