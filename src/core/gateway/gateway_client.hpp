// The only network access to the operator: a short-lived client signs in with
// one of the user's two accounts and performs one of three read operations.
// Nothing here books, changes or cancels anything.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/credentials/credential_store.hpp"
#include "core/gateway/account_role.hpp"
#include "core/gateway/faehre_provider.hpp"
#include "core/gateway/sailing_row.hpp"

namespace quellmar::core {

struct GatewayAuth {
    std::string session_id;
    std::string client_number;
    std::string token;  // sent back as client_password
};

// The client's outside world; the defaults are the real ones, tests swap them.
struct GatewayClientServices {
    std::function<std::unique_ptr<GatewaySession>()> new_session = [] { return new_gateway_session(); };
    std::function<Credential(std::string_view)> read_credential = &read_generic_credential;
    // Blocks the calling thread for the given pause.
    std::function<void(std::chrono::duration<double>)> pause = &pause_thread;
    std::function<std::string()> new_uuid = &new_uuid4;

    static void pause_thread(std::chrono::duration<double> length);
    static std::string new_uuid4();
};

// Compact JSON (no blanks, members in order) with every non-ASCII character
// as a lower-case \u escape: the form of the gateway's form fields only.
std::string gateway_json_text(const nlohmann::ordered_json& value);

// One element of the timetable answer's `out` as a sailing row of the
// requested day and route.
SailingRow sailing_row_from_gateway(const nlohmann::ordered_json& element, std::string_view travel_date,
                                    std::string_view origin, std::string_view destination);

// The travel day as ISO date text (YYYY-MM-DD).
std::string iso_date_text(std::chrono::year_month_day day);

class GatewayClient {
public:
    GatewayClient(AccountRole role, std::string credential_target, GatewayClientServices services = {});

    AccountRole role() const noexcept { return role_; }
    const std::string& credential_target() const noexcept { return credential_target_; }
    const std::optional<GatewayAuth>& auth() const noexcept { return auth_; }
    std::int64_t request_count() const noexcept { return request_count_; }

    // Reads the credential, then the enter and login steps.
    void login();

    std::vector<SailingRow> fetch_timetable(std::string_view origin, std::string_view destination,
                                            std::chrono::year_month_day travel_date);
    std::vector<SailingRow> fetch_timetable_for_booked_journey(std::string_view origin, std::string_view destination,
                                                               std::chrono::year_month_day travel_date, bool booking_verified);
    nlohmann::ordered_json fetch_bookings_readonly();

private:
    void ensure_login();
    GatewayResponse post(std::string_view endpoint, const FormFields& fields);
    nlohmann::ordered_json post_json(std::string_view endpoint, const FormFields& fields);
    std::vector<SailingRow> fetch_timetable_request(std::string_view origin, std::string_view destination,
                                                    std::chrono::year_month_day travel_date);

    AccountRole role_;
    std::string credential_target_;
    GatewayClientServices services_;
    std::unique_ptr<GatewaySession> session_;
    std::optional<GatewayAuth> auth_;
    std::int64_t request_count_ = 0;
};

}  // namespace quellmar::core
