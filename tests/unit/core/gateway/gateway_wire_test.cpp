// The gateway client against the operator simulator over real HTTPS: what
// arrives on the server (order, pauses, fields, headers, cookies), which
// certificate is trusted, and how each failing answer ends the operation.
#include "core/gateway/gateway_client.hpp"

#include "frame/errors.hpp"
#include "support/gateway_simulator.hpp"
#include "support/sandbox.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

namespace quellmar::core {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::chrono;

// The day after the scenario clock (2026-07-14T09:00). Every timetable row is checked against its
// ISO form, 2026-07-15.
constexpr year_month_day DAY{year{2026}, July, day{15}};
const std::string USER = "demo@quellmar.example";
// Non-ASCII letters and an emoji test the encoding of the login form. The substring "geheim" is
// what PasswordReachesNoFileOfTheProgram searches the sandbox for.
const std::string PASSWORD = "Fähre-geheim-😀";
// Exported as the portal origin. Every request must carry it as Origin, and with a trailing slash
// as Referer.
const std::string PORTAL = "https://portal.quellmar.test";

// Builds the simulator's scenario: one account whose name and password match what services() hands
// out as the credential. The faults are keyed by endpoint name; the default empty object makes
// every endpoint answer normally.
json scenario(json faults = json::object()) {
    return {{"seed", 7},
            {"now", "2026-07-14T09:00"},
            {"accounts", {{{"name", USER}, {"password", PASSWORD}, {"client_number", "4711023"}, {"bookings", "demo"}}}},
            {"faults", std::move(faults)}};
}

// Points the program's outside addresses at one simulator for the test.
struct WireSetup {
    // Members are built in declaration order, so the sandbox exists before the simulator starts.
    // With trust_simulator false the CA variable gets std::nullopt instead of the simulator's CA
    // file, which is what the untrusted-certificate test depends on.
    explicit WireSetup(const json& scenario_value, bool trust_simulator = true)
        : simulator(scenario_value),
          gateway_url("QUELLMAR_GATEWAY_URL", simulator.url()),
          portal_origin("QUELLMAR_PORTAL_ORIGIN", PORTAL),
          ca_file("QUELLMAR_CA_FILE",
                  trust_simulator ? std::optional<std::string>(simulator.ca_file().string()) : std::nullopt) {}

    // The callbacks capture this, so the WireSetup must outlive every client built from them. They
    // record each credential target and each pause length. Only with real_pauses does a pause also
    // sleep, so the journal's arrival gaps can be compared with the recorded lengths.
    GatewayClientServices services(bool real_pauses = false) {
        GatewayClientServices result;
        result.read_credential = [this](std::string_view target) {
            credential_reads.emplace_back(target);
            return Credential{USER, frame::SecretText(PASSWORD)};
        };
        result.pause = [this, real_pauses](duration<double> length) {
            pauses.push_back(length.count());
            if (real_pauses) GatewayClientServices::pause_thread(length);
        };
        return result;
    }

    // Endpoint names in journal order, for comparing the request sequence as a whole.
    std::vector<std::string> endpoints() const {
        std::vector<std::string> names;
        for (const json& entry : simulator.journal()) names.push_back(entry["endpoint"]);
        return names;
    }

    quellmar::testing::DataRootSandbox sandbox;
    quellmar::testing::GatewaySimulator simulator;
    quellmar::testing::ScopedEnv gateway_url;
    quellmar::testing::ScopedEnv portal_origin;
    quellmar::testing::ScopedEnv ca_file;
    std::vector<std::string> credential_reads;
    std::vector<double> pauses;
};

// The journal keeps headers as [name, value] pairs. The first exact, case-sensitive name match
// wins, and an absent header yields "". That is how the Expect check below tests for a header that
// was not sent.
std::string header(const json& entry, std::string_view name) {
    for (const json& pair : entry["headers"]) {
        if (pair[0].get<std::string>() == name) return pair[1];
    }
    return "";
}

TEST(GatewayWire, TwoTimetablesOnOneClientArriveInOrderWithPausesBetween) {
    WireSetup setup(scenario());
    // Real pauses here, because the loop below checks that each pause shows up as a gap between
    // arrivals.
    GatewayClient client(AccountRole::SCHEDULE, "Quellmar Fahrplan", setup.services(true));

    const std::vector<SailingRow> outward = client.fetch_timetable("DEDAG", "DEWYK", DAY);
    const std::vector<SailingRow> back = client.fetch_timetable("DEWYK", "DEDAG", DAY);

    ASSERT_FALSE(outward.empty());
    ASSERT_FALSE(back.empty());
    for (const SailingRow& row : outward) {
        EXPECT_EQ(row.date, "2026-07-15");
        EXPECT_EQ(row.origin, "DEDAG");
        EXPECT_EQ(row.destination, "DEWYK");
    }
    // A single read for two fetches shows that the second timetable reuses the first login.
    EXPECT_EQ(setup.credential_reads, std::vector<std::string>{"Quellmar Fahrplan"});

    const std::vector<json> journal = setup.simulator.journal();
    // Four requests and not six: enter and login happen once, then one timetable request per
    // fetch.
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_THAT(setup.endpoints(), ElementsAre("enter", "login", "timetable", "timetable"));
    // No pause before the first request, one before each of the others, each
    // drawn from the fast-click range and visible between arrivals.
    ASSERT_EQ(setup.pauses.size(), 3u);
    // Pause i comes before request i+1. Its arrival time must lie at least the pause minus 10 ms
    // after request i. For example, a 0.5 s pause needs a gap of at least 0.49 s.
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_GE(setup.pauses[index], 0.35);
        EXPECT_LE(setup.pauses[index], 0.9);
        const double gap = journal[index + 1]["t"].get<double>() - journal[index]["t"].get<double>();
        EXPECT_GE(gap, setup.pauses[index] - 0.01) << "request " << index + 2;
    }
    for (const json& entry : journal) {
        EXPECT_EQ(entry["status"], 200) << entry.dump();
        EXPECT_EQ(header(entry, "Origin"), PORTAL);
        EXPECT_EQ(header(entry, "Referer"), PORTAL + "/");
        EXPECT_EQ(header(entry, "Expect"), "");
        EXPECT_THAT(header(entry, "Content-Type"), HasSubstr("multipart/form-data; boundary="));
        // Each multipart part carries only its Content-Disposition with the field name, and no
        // other part header.
        for (const json& field : entry["fields"]) {
            const std::string name = field["name"];
            EXPECT_EQ(field["part_headers"],
                      json::array({json::array({"Content-Disposition", "form-data; name=\"" + name + "\""})}));
        }
    }
}

TEST(GatewayWire, FieldsAndCookiesAsTheServerReceivesThem) {
    WireSetup setup(scenario());
    GatewayClient client(AccountRole::SCHEDULE, "Quellmar Fahrplan", setup.services());
    client.fetch_timetable("DEDAG", "DEIAM", DAY);
    ASSERT_TRUE(client.auth());
    // A copy of the state after the fetch, used to rebuild the exact field values the server saw.
    const GatewayAuth auth = *client.auth();

    const std::vector<json> journal = setup.simulator.journal();
    ASSERT_EQ(journal.size(), 3u);

    const json& enter = journal[0];
    ASSERT_EQ(enter["fields"].size(), 1u);
    EXPECT_EQ(enter["fields"][0]["name"], "tx_h2wdrbooking_enter[formData][sessionId]");
    // Lower-case version-4 UUID: the version digit is 4 and the variant digit is one of 8, 9, a or
    // b.
    static const std::regex UUID4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const std::string uuid = enter["fields"][0]["value"];
    EXPECT_TRUE(std::regex_match(uuid, UUID4)) << uuid;
    // The first request carries no cookies. The fe_typo_user cookie on the login request can
    // therefore only come from the enter answer.
    EXPECT_TRUE(enter["cookies"].empty());

    const json& login = journal[1];
    ASSERT_EQ(login["fields"].size(), 1u);
    EXPECT_EQ(login["fields"][0]["name"], "tx_h2wdrbooking_client[formData]");
    // The journal masks the password; everything else is byte for byte.
    // The device id is a second fresh UUID, not the one of the enter step.
    const json login_form = json::parse(login["fields"][0]["value"].get<std::string>());
    const std::string device = login_form.value("device_UDID", "");
    EXPECT_TRUE(std::regex_match(device, UUID4)) << device;
    EXPECT_NE(device, uuid);
    // The key order and the exact bytes of the login form matter. hash_valid_seconds is sent as
    // the number 3600, not a string.
    EXPECT_EQ(login["fields"][0]["value"],
              R"({"sessionId":")" + auth.session_id + R"(","name":"demo@quellmar.example","password":"***",)" +
                  R"("device_UDID":")" + device + R"(","hash_valid_seconds":3600})");
    EXPECT_FALSE(login["cookies"].value("fe_typo_user", "").empty()) << login["cookies"].dump();

    const json& timetable = journal[2];
    ASSERT_EQ(timetable["fields"].size(), 1u);
    EXPECT_EQ(timetable["fields"][0]["name"], "tx_h2wdrbooking_timetable[formData]");
    // The token from the login is sent as client_password, together with the session id and client
    // number. The trip and ticket objects are indexed by the string "0".
    EXPECT_EQ(timetable["fields"][0]["value"],
              R"({"booking_number":"","sessionId":")" + auth.session_id + R"(","client_number":")" +
                  auth.client_number + R"(","client_password":")" + auth.token +
                  R"(","trips":{"0":{"departure_harbor":"DEDAG","arrival_harbor":"DEIAM","date":"2026-07-15",)"
                  R"("date_open":false}},"tickets":{"0":{"ticket_type":"ERW","is_vehicle":false,)"
                  R"("ticket_quantity":1,"ticket_quantity2":null,"line_id":"0"}}})");
    EXPECT_EQ(auth.client_number, "4711023");
    // The timetable request sends exactly the cookies the login request sent.
    EXPECT_EQ(timetable["cookies"], login["cookies"]);
}

TEST(GatewayWire, BookingListOfTheBookingAccount) {
    WireSetup setup(scenario());
    GatewayClient client(AccountRole::BOOKING_READONLY, "Quellmar Buchung", setup.services());
    // The read-only booking account goes to client_data instead of timetable after the same enter
    // and login.
    const nlohmann::ordered_json answer = client.fetch_bookings_readonly();

    ASSERT_TRUE(answer.contains("booking_list")) << answer.dump();
    EXPECT_FALSE(answer["booking_list"].empty());
    EXPECT_THAT(setup.endpoints(), ElementsAre("enter", "login", "client_data"));
}

TEST(GatewayWire, PasswordReachesNoFileOfTheProgram) {
    // The timetable answer fails only after the login has sent the password. Then every regular
    // file below the sandbox is searched for part of that password.
    WireSetup setup(scenario({{"timetable", {{"kind", "http_500"}}}}));
    GatewayClient client(AccountRole::SCHEDULE, "Quellmar Fahrplan", setup.services());
    EXPECT_THROW(client.fetch_timetable("DEDAG", "DEWYK", DAY), Error);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(setup.sandbox.path())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(quellmar::testing::read_file(entry.path()).find("geheim"), std::string::npos) << entry.path();
    }
}

TEST(GatewayWire, CertificateOutsideTheTrustedOnesFailsBeforeAnyRequestIsRead) {
    // Without the simulator's CA file, its certificate is not among the trusted ones.
    WireSetup setup(scenario(), /*trust_simulator=*/false);
    GatewayClient client(AccountRole::SCHEDULE, "Quellmar Fahrplan", setup.services());
    try {
        client.fetch_timetable("DEDAG", "DEWYK", DAY);
        FAIL() << "an untrusted certificate was accepted";
    } catch (const platform::HttpsError& error) {
        EXPECT_EQ(error.kind(), platform::HttpsError::Kind::certificate);
        EXPECT_THAT(error.what(), HasSubstr("wurde nicht anerkannt"));
    }
    // An empty journal means the handshake failed before the simulator read any request.
    EXPECT_TRUE(setup.simulator.journal().empty());
}

TEST(GatewayWire, EachFailingAnswerEndsTheOperationWhereItHappens) {
    struct Case {
        std::string name;
        json faults;
        std::string message;  // empty: the answer is no JSON
        std::vector<std::string> endpoints;
    };
    // Each case faults one endpoint. The operation must stop right there: the expected endpoint
    // list ends with the faulted one.
    const std::vector<Case> cases{
        {"enter answers 500", {{"enter", {{"kind", "http_500"}}}},
         "Das Gateway hat auf {url}/enter/enter mit HTTP-Status 500 (Internal Server Error) geantwortet.",
         {"enter"}},
        {"enter answers HTML", {{"enter", {{"kind", "non_json"}}}}, "", {"enter"}},
        {"enter not allowed", {{"enter", {{"kind", "refuse"}}}}, "Das Gateway hat keine Sitzung freigegeben.",
         {"enter"}},
        {"login refused", {{"login", {{"kind", "refuse"}}}}, "Die Anmeldung bei meineFähre ist fehlgeschlagen.",
         {"enter", "login"}},
        {"login without token", {{"login", {{"kind", "missing_token"}}}},
         "Die Anmeldung bei meineFähre ist fehlgeschlagen.", {"enter", "login"}},
        {"timetable answers 500", {{"timetable", {{"kind", "http_500"}}}},
         "Das Gateway hat auf {url}/timetable/bookingTimetable mit HTTP-Status 500 (Internal Server Error) "
         "geantwortet.",
         {"enter", "login", "timetable"}},
        {"timetable answers HTML", {{"timetable", {{"kind", "non_json"}}}}, "", {"enter", "login", "timetable"}},
    };
    // A fresh setup per case, so neither the journal nor the faults of one case leak into the
    // next.
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        WireSetup setup(scenario(item.faults));
        GatewayClient client(AccountRole::SCHEDULE, "Quellmar Fahrplan", setup.services());
        try {
            client.fetch_timetable("DEDAG", "DEWYK", DAY);
            ADD_FAILURE() << "no error";
        } catch (const nlohmann::json::parse_error&) {
            EXPECT_EQ(item.message, "");
        } catch (const Error& error) {
            std::string expected = item.message;
            // Replaces the five characters "{url}" with the simulator's base URL.
            // "{url}/enter/enter" thus becomes that URL followed by /enter/enter.
            if (const std::size_t at = expected.find("{url}"); at != std::string::npos)
                expected.replace(at, 5, setup.simulator.url());
            EXPECT_EQ(std::string(error.what()), expected);
        }
        EXPECT_EQ(setup.endpoints(), item.endpoints);
    }
}

TEST(GatewayWire, StalledAnswerEndsInTheClientsTimeout) {
    // The timetable answer sends 10 bytes and then stalls for 5 seconds.
    WireSetup setup(scenario({{"timetable", {{"kind", "stall"}, {"seconds", 5}, {"after_bytes", 10}}}}));
    GatewayClientServices services = setup.services();
    // The session factory is replaced by one with explicit HttpsLimits. The stall must then end as
    // a timeout error and not as a late answer.
    services.new_session = [] {
        return new_gateway_session(platform::HttpsLimits{seconds(5), milliseconds(1500)});
    };
    GatewayClient client(AccountRole::SCHEDULE, "Quellmar Fahrplan", std::move(services));
    try {
        client.fetch_timetable("DEDAG", "DEWYK", DAY);
        FAIL() << "the stall went unnoticed";
    } catch (const platform::HttpsError& error) {
        EXPECT_EQ(error.kind(), platform::HttpsError::Kind::timeout);
    }
}

// A route outside the known ones and a call outside the client's role are both rejected before any
// credential is read or any request is sent, as the two checks at the end show.
TEST(GatewayWire, UnknownRouteAndWrongRoleSendNothing) {
    WireSetup setup(scenario());
    GatewayClient schedule(AccountRole::SCHEDULE, "Quellmar Fahrplan", setup.services());
    EXPECT_THROW(schedule.fetch_timetable("DEDAG", "DEHGE", DAY), ValidationError);
    GatewayClient booking(AccountRole::BOOKING_READONLY, "Quellmar Buchung", setup.services());
    EXPECT_THROW(booking.fetch_timetable("DEDAG", "DEWYK", DAY), RoleViolation);
    EXPECT_THROW(schedule.fetch_bookings_readonly(), RoleViolation);

    EXPECT_TRUE(setup.credential_reads.empty());
    EXPECT_TRUE(setup.simulator.journal().empty());
}

}  // namespace
}  // namespace quellmar::core
