// The gateway protocol from the server side: four multipart endpoints, a
// session per enter step bound to a cookie, a token per login. The transport
// lives in server.cpp; this is request in, answer out.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "journal.hpp"
#include "scenario.hpp"

namespace quellmar::sim {

inline constexpr const char* SESSION_COOKIE = "fe_typo_user";
inline constexpr const char* ENTER_FIELD = "tx_h2wdrbooking_enter[formData][sessionId]";
inline constexpr const char* CLIENT_FIELD = "tx_h2wdrbooking_client[formData]";
inline constexpr const char* TIMETABLE_FIELD = "tx_h2wdrbooking_timetable[formData]";

struct GatewayRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
    std::string body;
};

struct GatewayAnswer {
    int status = 200;
    std::string content_type = "application/json; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    double stall_seconds = 0;       // pause this long while answering,
    std::size_t stall_after = 0;    // after this many bytes of the answer
    bool drop = false;              // close the connection after stall_after bytes
};

class Gateway {
public:
    Gateway(ScenarioStore& scenarios, Journal& journal);
    GatewayAnswer handle(const GatewayRequest& request);

private:
    struct Session {
        std::string cookie;
        std::string account;  // empty until login
        std::string client_number;
        std::string token;
    };

    GatewayAnswer dispatch(const std::string& endpoint, const std::map<std::string, std::string>& fields,
                           const std::map<std::string, std::string>& cookies, nlohmann::ordered_json& entry);

    ScenarioStore& scenarios_;
    Journal& journal_;
    std::mutex mutex_;
    std::map<std::string, Session> sessions_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    long long sequence_ = 0;
};

}  // namespace quellmar::sim
