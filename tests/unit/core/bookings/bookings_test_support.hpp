// A scripted operator gateway for the booking tests: it answers each
// endpoint from the test's script and records every credential read and
// request, so a test can tell whether anything left the computer.
#pragma once

#include "core/credentials/credential_store.hpp"
#include "core/gateway/gateway_client.hpp"
#include "frame/clock.hpp"
#include "frame/errors.hpp"
#include "frame/iso_time.hpp"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quellmar::core::testing {

// One scripted answer: a response, or a failure with this message.
struct ScriptedReply {
    GatewayResponse response{200, "OK", R"({"out":[]})", ""};
    std::optional<std::string> failure;
};

inline const std::string ONE_DEPARTURE =
    R"({"out":[{"departure_time":"08:15","arrival_time":"09:00","duration_min":45,"vessel":"UT",)"
    R"("vessel_name":"Uthlande","voyage_number":"F3001","status":"OK"}]})";

struct FakeGateway {
    std::vector<std::string> events;
    std::string bookings_body = R"({"booking_list":[]})";
    std::optional<std::string> bookings_failure;
    // Timetable answers in order; when used up, ONE_DEPARTURE.
    std::deque<ScriptedReply> timetable_replies;

    int count(const std::string& event) const {
        int n = 0;
        for (const std::string& e : events) n += e == event ? 1 : 0;
        return n;
    }

    GatewayResponse answer(std::string_view endpoint) {
        const std::string name(endpoint);
        if (name == "/enter/enter") return {200, "OK", R"({"enter_allowed":true,"session_id":"S-1"})", ""};
        if (name == "/client/login") return {200, "OK", R"({"client_number":4711,"token":"tok"})", ""};
        if (name == "/client/clientData") {
            if (bookings_failure) throw Error(*bookings_failure);
            return {200, "OK", bookings_body, ""};
        }
        if (timetable_replies.empty()) return {200, "OK", ONE_DEPARTURE, ""};
        ScriptedReply reply = timetable_replies.front();
        timetable_replies.pop_front();
        if (reply.failure) throw Error(*reply.failure);
        return reply.response;
    }

    class Session : public GatewaySession {
    public:
        explicit Session(FakeGateway& gateway) : gateway_(gateway) {}
        GatewayResponse post(std::string_view endpoint, const FormFields&) override {
            gateway_.events.push_back("post " + std::string(endpoint));
            return gateway_.answer(endpoint);
        }

    private:
        FakeGateway& gateway_;
    };

    GatewayClientServices services() {
        GatewayClientServices services;
        services.new_session = [this] { return std::make_unique<Session>(*this); };
        services.read_credential = [this](std::string_view target) {
            events.push_back("credential " + std::string(target));
            return Credential{"demo@quellmar.example", frame::SecretText("geheim")};
        };
        services.pause = [](std::chrono::duration<double>) {};
        services.new_uuid = [] { return std::string("uuid"); };
        return services;
    }
};

inline frame::Date today() { return frame::local_datetime(frame::Clock::now()).date; }

// Today plus the given days, as ISO text.
inline std::string day_text(long long days_from_today) {
    return frame::format_iso_date(frame::add_days(today(), days_from_today));
}

}  // namespace quellmar::core::testing
