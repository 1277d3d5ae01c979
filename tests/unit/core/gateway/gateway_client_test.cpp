// The gateway client against a scripted session: what it sends, in which
// order and with which pauses, how it reads each answer, and that role and
// route refusals cost no credential read and no request.
#include "core/gateway/gateway_client.hpp"

#include "core/credentials/credential_store.hpp"
#include "frame/errors.hpp"
#include "support/sandbox.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <regex>

namespace quellmar::core {
namespace {

using nlohmann::ordered_json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::chrono;

// The travel day for every request. It appears in the bodies as an ISO date.
constexpr year_month_day DAY{year{2026}, July, day{4}};

// A copy of the endpoint and form fields of one post, kept for comparison after the run.
struct Sent {
    std::string endpoint;
    FormFields fields;
};

// Everything the client did to its outside world, in order.
struct World {
    // Every service call appends here, so the order of credential reads, sessions, posts and
    // pauses can be checked as one sequence.
    std::vector<std::string> events;
    std::vector<Sent> sent;
    // The length of each pause, in seconds.
    std::vector<double> pauses;
    // Scripted answers, used first-in first-out by FakeSession.post.
    std::deque<GatewayResponse> replies;
    // Counter behind new_uuid, so the generated IDs are "uuid-1", "uuid-2" and so on, in call
    // order.
    int uuids = 0;
    std::string user_name = "Jürgen Ølsen";
    // Mixes umlauts, an emoji, a quote and a backslash so that the login body has to escape each
    // kind.
    std::string password = "Pässwörd 😀\"\\";

    // The URL is left empty: the client builds error URLs from the gateway address, not from the
    // response.
    void reply(int status, std::string body, std::string reason = "OK") {
        replies.push_back(GatewayResponse{status, std::move(reason), std::move(body), ""});
    }
    // Scripts the two login answers, enter then client login. Here client_number is a JSON number,
    // yet the client later sends it as the string "12345".
    void reply_login() {
        reply(200, R"({"enter_allowed":true,"session_id":"S-77"})");
        reply(200, R"({"client_number":12345,"token":"tok-1"})");
    }
};

// A session that talks to no network. It logs each post and returns the next scripted reply.
// Running out of replies throws, so an unexpected extra request fails the test.
class FakeSession : public GatewaySession {
public:
    explicit FakeSession(World& world) : world_(world) {}
    GatewayResponse post(std::string_view endpoint, const FormFields& fields) override {
        world_.events.push_back("post " + std::string(endpoint));
        world_.sent.push_back(Sent{std::string(endpoint), fields});
        if (world_.replies.empty()) throw std::logic_error("no reply scripted");
        GatewayResponse response = world_.replies.front();
        world_.replies.pop_front();
        return response;
    }

private:
    World& world_;
};

// Every service logs an event into the same World and captures it by reference, so the World has
// to outlive the client built from these services.
GatewayClientServices services_for(World& world) {
    GatewayClientServices services;
    services.new_session = [&world] {
        world.events.push_back("session");
        return std::make_unique<FakeSession>(world);
    };
    services.read_credential = [&world](std::string_view target) {
        world.events.push_back("credential " + std::string(target));
        return Credential{world.user_name, frame::SecretText(world.password)};
    };
    services.pause = [&world](duration<double> length) {
        world.events.push_back("pause");
        world.pauses.push_back(length.count());
    };
    // Prefix increment, so the first ID is "uuid-1".
    services.new_uuid = [&world] { return "uuid-" + std::to_string(++world.uuids); };
    return services;
}

struct GatewayClientTest : ::testing::Test {
    World world;
    // "Ziel" is the credential target. It appears as "credential Ziel" in the event log.
    GatewayClient client(AccountRole role) { return GatewayClient(role, "Ziel", services_for(world)); }
};

// The expected timetable form body. sessionId comes from enter, and client_number and token (sent
// as client_password) come from login. It holds one trip and one adult ticket, keyed "0", with an
// empty booking number.
const std::string TIMETABLE_BODY =
    R"({"booking_number":"","sessionId":"S-77","client_number":"12345","client_password":"tok-1",)"
    R"("trips":{"0":{"departure_harbor":"DEDAG","arrival_harbor":"DEWYK","date":"2026-07-04","date_open":false}},)"
    R"("tickets":{"0":{"ticket_type":"ERW","is_vehicle":false,"ticket_quantity":1,"ticket_quantity2":null,"line_id":"0"}}})";

// The credential is read before the session is made. Login happens once and is reused for the
// second fetch. Every post but the very first is preceded by a pause. The four requests are enter,
// login and two timetable fetches.
TEST_F(GatewayClientTest, TwoTimetablesLogInOnceAndPauseBeforeAllButTheFirstRequest) {
    world.reply_login();
    world.reply(200, R"({"out":[]})");
    world.reply(200, R"({"out":[]})");
    GatewayClient schedule = client(AccountRole::SCHEDULE);
    schedule.fetch_timetable("DEDAG", "DEWYK", DAY);
    schedule.fetch_timetable("DEDAG", "DEWYK", DAY);

    EXPECT_THAT(world.events, ElementsAre("credential Ziel", "session", "post /enter/enter", "pause", "post /client/login",
                                          "pause", "post /timetable/bookingTimetable", "pause",
                                          "post /timetable/bookingTimetable"));
    for (const double pause : world.pauses) {
        // Every pause must last between 0.35 and 0.9 seconds.
        EXPECT_GE(pause, 0.35);
        EXPECT_LE(pause, 0.9);
    }
    EXPECT_EQ(schedule.request_count(), 4);
}

TEST_F(GatewayClientTest, SendsTheFieldsAndJsonBodiesOfEveryStep) {
    world.reply_login();
    world.reply(200, R"({"out":[]})");
    world.reply(200, R"({"booking_list":[]})");
    GatewayClient booking = client(AccountRole::BOOKING_READONLY);
    booking.fetch_timetable_for_booked_journey("DEDAG", "DEWYK", DAY, true);
    booking.fetch_bookings_readonly();

    ASSERT_EQ(world.sent.size(), 4u);
    EXPECT_EQ(world.sent[0].fields, (FormFields{{"tx_h2wdrbooking_enter[formData][sessionId]", "uuid-1"}}));
    EXPECT_EQ(world.sent[1].fields,
              (FormFields{{"tx_h2wdrbooking_client[formData]",
                           R"({"sessionId":"S-77","name":"J\u00fcrgen \u00d8lsen",)"
                           R"("password":"P\u00e4ssw\u00f6rd \ud83d\ude00\"\\","device_UDID":"uuid-2",)"
                           R"("hash_valid_seconds":3600})"}}));
    EXPECT_EQ(world.sent[2].fields, (FormFields{{"tx_h2wdrbooking_timetable[formData]", TIMETABLE_BODY}}));
    EXPECT_EQ(world.sent[3].endpoint, "/client/clientData");
    EXPECT_EQ(world.sent[3].fields,
              (FormFields{{"tx_h2wdrbooking_client[formData]",
                           R"({"sessionId":"S-77","client_number":"12345","client_password":"tok-1",)"
                           R"("sections":{"vehicle_list":false,"address":false,"booking_list":true,)"
                           R"("employee_discount_list":false,"multicard_list":false}})"}}));
    // Every byte of every field value must be ASCII, since all non-ASCII text travels as JSON
    // escapes.
    for (const Sent& sent : world.sent)
        for (const auto& [name, value] : sent.fields)
            for (const unsigned char c : value) EXPECT_LT(c, 0x80) << value;
    // After login, auth() holds the client number from the login answer as text.
    ASSERT_TRUE(booking.auth());
    EXPECT_EQ(booking.auth()->client_number, "12345");
}

// The booking answer comes back with its key order, unknown keys and nulls exactly as received.
TEST_F(GatewayClientTest, BookingListComesBackUnchanged) {
    world.reply_login();
    const std::string body = R"({"zeta":1,"booking_list":[{"booking_number":"B1","trips":{"0":{}}}],"alpha":null})";
    world.reply(200, body);
    GatewayClient booking = client(AccountRole::BOOKING_READONLY);
    EXPECT_EQ(booking.fetch_bookings_readonly().dump(), body);
}

// Role and route are checked before anything else. No credential is read, no session is made and
// no pause is taken. Role refusals throw RoleViolation and unlisted routes throw ValidationError.
// A booked-journey timetable needs the booking account and an answer of true on verification.
TEST_F(GatewayClientTest, RoleAndRouteRefusalsReadNoCredentialAndSendNothing) {
    struct Case {
        std::string name;
        AccountRole role;
        std::function<void(GatewayClient&)> call;
        std::string message;
        bool role_violation;
    };
    const std::vector<Case> cases{
        {"timetable with booking account", AccountRole::BOOKING_READONLY,
         [](GatewayClient& c) { c.fetch_timetable("DEDAG", "DEWYK", DAY); },
         "Das Buchungskonto darf niemals für Fahrplanabfragen verwendet werden.", true},
        {"booked timetable with schedule account, unverified", AccountRole::SCHEDULE,
         [](GatewayClient& c) { c.fetch_timetable_for_booked_journey("DEDAG", "DEWYK", DAY, false); },
         "Der gebuchte Fahrplan muss mit dem persönlichen Konto gelesen werden.", true},
        {"booked timetable unverified", AccountRole::BOOKING_READONLY,
         [](GatewayClient& c) { c.fetch_timetable_for_booked_journey("DEDAG", "DEWYK", DAY, false); },
         "Das persönliche Konto darf nur den Fahrplan einer exakt gespeicherten Buchung lesen.", true},
        {"booking list with schedule account", AccountRole::SCHEDULE,
         [](GatewayClient& c) { c.fetch_bookings_readonly(); },
         "Online-Buchungen dürfen nur mit dem Buchungskonto gelesen werden.", true},
        {"route not listed", AccountRole::SCHEDULE,
         [](GatewayClient& c) { c.fetch_timetable("DEDAG", "DESLQ", DAY); }, "Die Verbindung ist nicht freigegeben.",
         false},
        {"booked route not listed", AccountRole::BOOKING_READONLY,
         [](GatewayClient& c) { c.fetch_timetable_for_booked_journey("DEWYK", "DEWYK", DAY, true); },
         "Die Verbindung ist nicht freigegeben.", false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        World local;
        GatewayClient subject(item.role, "Ziel", services_for(local));
        try {
            item.call(subject);
            ADD_FAILURE() << "no error";
        } catch (const RoleViolation& error) {
            EXPECT_TRUE(item.role_violation);
            EXPECT_EQ(std::string(error.what()), item.message);
        } catch (const ValidationError& error) {
            EXPECT_FALSE(item.role_violation);
            EXPECT_EQ(std::string(error.what()), item.message);
        }
        // Empty events show that the refusal came before any service was called.
        EXPECT_TRUE(local.events.empty());
    }
}

// The role refusal can be caught as PermissionError.
TEST_F(GatewayClientTest, RoleViolationIsAPermissionError) {
    GatewayClient booking = client(AccountRole::BOOKING_READONLY);
    EXPECT_THROW(booking.fetch_timetable("DEDAG", "DEWYK", DAY), PermissionError);
}

// The credential error passes through with its code and message. The replacement reader logs
// nothing, so empty events also show that no session was opened.
TEST_F(GatewayClientTest, MissingCredentialPassesUnchangedBeforeAnyRequest) {
    GatewayClientServices services = services_for(world);
    services.read_credential = [](std::string_view) -> Credential {
        throw SystemError("Für Ziel ist kein Zugang gespeichert.", CREDENTIAL_NOT_FOUND);
    };
    GatewayClient schedule(AccountRole::SCHEDULE, "Ziel", std::move(services));
    try {
        schedule.fetch_timetable("DEDAG", "DEWYK", DAY);
        FAIL() << "no error";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.code(), CREDENTIAL_NOT_FOUND);
        EXPECT_STREQ(error.what(), "Für Ziel ist kein Zugang gespeichert.");
    }
    EXPECT_TRUE(world.events.empty());
}

// How each answer ends the operation, and how many requests went out before.
TEST_F(GatewayClientTest, FailedAnswersEndTheOperation) {
    // Answers that let enter and login pass, used ahead of the step each case tests.
    const std::string enter_ok = R"({"enter_allowed":true,"session_id":"S-77"})";
    const std::string login_ok = R"({"client_number":"12345","token":"tok-1"})";
    // `requests` is the number of posts sent before the failure.
    struct Case {
        std::string name;
        std::vector<std::pair<int, std::string>> replies;
        std::string message;  // empty: a JSON parse error
        std::size_t requests;
    };
    // A non-2xx answer from any step ends the run with the HTTP message. An answer that is not
    // JSON escapes as nlohmann's parse_error. enter_allowed must be true: false, missing and 0 all
    // fail. Login needs a non-empty token and a client number. The timetable answer must be an
    // object with an array "out".
    const std::vector<Case> cases{
        {"enter answers 500", {{500, "{}"}},
         "Das Gateway hat auf https://gw.test/enter/enter mit HTTP-Status 500 (Internal Server Error) geantwortet.", 1},
        {"enter redirects", {{302, "{}"}},
         "Das Gateway hat auf https://gw.test/enter/enter mit HTTP-Status 302 (Found) geantwortet.", 1},
        {"enter answer not JSON", {{200, "<html>Wartung</html>"}}, "", 1},
        {"enter_allowed false", {{200, R"({"enter_allowed":false,"session_id":"S"})"}},
         "Das Gateway hat keine Sitzung freigegeben.", 1},
        {"enter_allowed missing", {{200, R"({"session_id":"S"})"}}, "Das Gateway hat keine Sitzung freigegeben.", 1},
        {"enter_allowed zero", {{200, R"({"enter_allowed":0,"session_id":"S"})"}},
         "Das Gateway hat keine Sitzung freigegeben.", 1},
        {"login answers 403", {{200, enter_ok}, {403, "{}"}},
         "Das Gateway hat auf https://gw.test/client/login mit HTTP-Status 403 (Forbidden) geantwortet.", 2},
        {"login token empty", {{200, enter_ok}, {200, R"({"client_number":"12345","token":""})"}},
         "Die Anmeldung bei meineFähre ist fehlgeschlagen.", 2},
        {"login client number missing", {{200, enter_ok}, {200, R"({"token":"t"})"}},
         "Die Anmeldung bei meineFähre ist fehlgeschlagen.", 2},
        {"timetable answers 503", {{200, enter_ok}, {200, login_ok}, {503, "{}"}},
         "Das Gateway hat auf https://gw.test/timetable/bookingTimetable mit HTTP-Status 503 (Service Unavailable) "
         "geantwortet.",
         3},
        {"timetable answer not JSON", {{200, enter_ok}, {200, login_ok}, {200, R"({"out":[)"}}, "", 3},
        {"timetable answer without out", {{200, enter_ok}, {200, login_ok}, {200, R"({"outbound":[]})"}},
         "Die Fahrplanantwort hat ein unbekanntes Format.", 3},
        {"timetable out not an array", {{200, enter_ok}, {200, login_ok}, {200, R"({"out":{"0":{}}})"}},
         "Die Fahrplanantwort hat ein unbekanntes Format.", 3},
        {"timetable answer an array", {{200, enter_ok}, {200, login_ok}, {200, R"([{"out":[]}])"}},
         "Die Fahrplanantwort hat ein unbekanntes Format.", 3},
    };
    // Reasons for the scripted statuses. at() would throw for any status missing from this map.
    const std::map<int, std::string> reasons{{200, "OK"}, {302, "Found"}, {403, "Forbidden"},
                                             {500, "Internal Server Error"}, {503, "Service Unavailable"}};
    // Fixes the gateway address that the error messages quote.
    quellmar::testing::ScopedEnv gateway_url("QUELLMAR_GATEWAY_URL", "https://gw.test");
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        World local;
        for (const auto& [status, body] : item.replies) local.reply(status, body, reasons.at(status));
        GatewayClient schedule(AccountRole::SCHEDULE, "Ziel", services_for(local));
        try {
            schedule.fetch_timetable("DEDAG", "DEWYK", DAY);
            ADD_FAILURE() << "no error";
        } catch (const nlohmann::json::parse_error&) {
            EXPECT_EQ(item.message, "");
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), item.message);
        }
        EXPECT_EQ(local.sent.size(), item.requests);
    }
}

TEST_F(GatewayClientTest, BookingAnswerThatIsNoObjectFails) {
    world.reply_login();
    world.reply(200, R"([{"booking_list":[]}])");
    GatewayClient booking = client(AccountRole::BOOKING_READONLY);
    try {
        booking.fetch_bookings_readonly();
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Die Buchungsantwort hat ein unbekanntes Format.");
    }
}

// A null token fails the login and leaves auth() empty. The next fetch starts over: it reads the
// credential again, opens a new session and re-enters. That enter is paused too, because the first
// post of the whole run has already been made.
TEST_F(GatewayClientTest, FailedLoginIsRepeatedInFullWithANewSession) {
    world.reply(200, R"({"enter_allowed":true,"session_id":"S-1"})");
    world.reply(200, R"({"client_number":"12345","token":null})");
    world.reply_login();
    world.reply(200, R"({"out":[]})");
    GatewayClient schedule = client(AccountRole::SCHEDULE);
    EXPECT_THROW(schedule.fetch_timetable("DEDAG", "DEWYK", DAY), Error);
    EXPECT_FALSE(schedule.auth());
    schedule.fetch_timetable("DEDAG", "DEWYK", DAY);

    EXPECT_THAT(world.events,
                ElementsAre("credential Ziel", "session", "post /enter/enter", "pause", "post /client/login",
                            "credential Ziel", "session", "pause", "post /enter/enter", "pause", "post /client/login",
                            "pause", "post /timetable/bookingTimetable"));
    EXPECT_EQ(schedule.auth()->session_id, "S-77");
}

// Rows follow the order of `out` and keep duplicates. Date and route come from the call's
// arguments, not from the answer.
TEST_F(GatewayClientTest, TimetableRowsKeepTheOrderOfOut) {
    world.reply_login();
    world.reply(200, R"({"out":[{"departure_time":"09:00","status":"OK"},{"departure_time":"07:00","status":"OK"},)"
                     R"({"departure_time":"07:00","status":"OK"}]})");
    GatewayClient schedule = client(AccountRole::SCHEDULE);
    const std::vector<SailingRow> rows = schedule.fetch_timetable("DEWYK", "DEDAG", DAY);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].departure_time, "09:00");
    EXPECT_EQ(rows[1], rows[2]);
    EXPECT_EQ(rows[0].date, "2026-07-04");
    EXPECT_EQ(rows[0].origin, "DEWYK");
    EXPECT_EQ(rows[0].destination, "DEDAG");
}

// One `out` element and the row fields it gives (date and route come from the request).
TEST(SailingRowFromGateway, MapsEachElementByTheTable) {
    struct Case {
        std::string element;
        SailingRow expected;
    };
    // Builds the expected row with the date and route fixed as in the call below.
    auto row = [](std::string departure, std::string arrival, std::int64_t duration, std::string vessel_code,
                  std::string vessel_name, std::string voyage, std::string status_code, std::string status) {
        return SailingRow{"2026-07-04", "DEDAG", "DEWYK", departure, arrival, duration, vessel_code, vessel_name,
                          voyage, status_code, status};
    };
    // Text fields are trimmed. The vessel code comes from `vessel`; the element's own vessel_code
    // ("X") is ignored. The status code is kept raw. A known code sets the status text even over
    // status_message, and an unknown code is used as its own text. The untrimmed " ok " does not
    // match and keeps the raw message. A missing vessel name becomes "Fähre", but a blank one
    // becomes empty. Voyage 0 becomes empty.
    const std::vector<Case> cases{
        {R"({"departure_time":" 07:10 ","arrival_time":"07:55\t","duration_min":45,"vessel":" UAL ","vessel_code":"X",)"
         R"("vessel_name":" Uthlande ","voyage_number":" 1234 ","status":"OK","status_message":"Hinweis"})",
         row("07:10", "07:55", 45, "UAL", "Uthlande", "1234", "OK", "frei")},
        {R"({})", row("", "", 0, "", "Fähre", "", "", "Ohne Angabe")},
        {R"({"vessel_name":null,"status_message":""})", row("", "", 0, "", "Fähre", "", "", "Ohne Angabe")},
        {R"({"vessel_name":"   "})", row("", "", 0, "", "", "", "", "Ohne Angabe")},
        {R"({"status":"OVB","status_message":"frei"})", row("", "", 0, "", "Fähre", "", "OVB", "ausgebucht")},
        {R"({"status":"DEP30"})", row("", "", 0, "", "Fähre", "", "DEP30", "ausgebucht")},
        {R"({"status":"DEP"})", row("", "", 0, "", "Fähre", "", "DEP", "Abgefahren")},
        {R"({"status":"XYZ"})", row("", "", 0, "", "Fähre", "", "XYZ", "XYZ")},
        {R"({"status":" ok ","status_message":" Nur Fußgänger "})",
         row("", "", 0, "", "Fähre", "", " ok ", " Nur Fußgänger ")},
        {R"({"status_message":"Sondermeldung"})", row("", "", 0, "", "Fähre", "", "", "Sondermeldung")},
        {R"({"duration_min":"45"})", row("", "", 45, "", "Fähre", "", "", "Ohne Angabe")},
        {R"({"duration_min":" 45 "})", row("", "", 45, "", "Fähre", "", "", "Ohne Angabe")},
        {R"({"duration_min":45.9})", row("", "", 45, "", "Fähre", "", "", "Ohne Angabe")},
        {R"({"duration_min":null})", row("", "", 0, "", "Fähre", "", "", "Ohne Angabe")},
        {R"({"duration_min":""})", row("", "", 0, "", "Fähre", "", "", "Ohne Angabe")},
        {R"({"voyage_number":4711,"vessel":17})", row("", "", 0, "17", "Fähre", "4711", "", "Ohne Angabe")},
        {R"({"voyage_number":0})", row("", "", 0, "", "Fähre", "", "", "Ohne Angabe")},
        {R"({"departure_time":false,"arrival_time":"  "})", row("", "", 0, "", "Fähre", "", "", "Ohne Angabe")},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.element);
        EXPECT_EQ(sailing_row_from_gateway(ordered_json::parse(item.element), "2026-07-04", "DEDAG", "DEWYK"),
                  item.expected);
    }
}

TEST(SailingRowFromGateway, RejectsElementsThatCannotBeRead) {
    // Rejected elements: strings that are not plain integers, a duration given as an array, and
    // elements that are not objects.
    for (const std::string element : {R"({"duration_min":"4.5"})", R"({"duration_min":"45 min"})",
                                      R"({"duration_min":[45]})", R"("07:10")", R"(null)"}) {
        SCOPED_TRACE(element);
        EXPECT_THROW(sailing_row_from_gateway(ordered_json::parse(element), "2026-07-04", "DEDAG", "DEWYK"), Error);
    }
}

// An empty `out` gives no rows. A single unreadable duration fails the whole fetch instead of
// skipping that row.
TEST_F(GatewayClientTest, EmptyOutGivesNoRowsAndABadDurationFailsTheWholeFetch) {
    world.reply_login();
    world.reply(200, R"({"out":[]})");
    world.reply(200, R"({"out":[{"duration_min":"45"},{"duration_min":"x"}]})");
    GatewayClient schedule = client(AccountRole::SCHEDULE);
    EXPECT_TRUE(schedule.fetch_timetable("DEDAG", "DEWYK", DAY).empty());
    EXPECT_THROW(schedule.fetch_timetable("DEDAG", "DEWYK", DAY), Error);
}

// Every character from 0x7f up is escaped with lower-case hex, characters outside the BMP as
// surrogate pairs. The output has no spaces.
TEST(GatewayJsonText, EscapesEveryNonAsciiCharacterInLowerCase) {
    const ordered_json value = {{"a", "ß€😀\x7f"}, {"b", nullptr}, {"c", {1, 2}}};
    EXPECT_EQ(gateway_json_text(value), R"({"a":"\u00df\u20ac\ud83d\ude00\u007f","b":null,"c":[1,2]})");
}

TEST(IsoDateText, PadsYearMonthAndDay) {
    EXPECT_EQ(iso_date_text(year_month_day{year{2026}, January, day{5}}), "2026-01-05");
    // The year is padded to four digits.
    EXPECT_EQ(iso_date_text(year_month_day{year{987}, December, day{31}}), "0987-12-31");
}

TEST(GatewayUuid, IsCanonicalVersionFour) {
    // The UUID is random: it must match the version-4 form, and two calls must differ.
    const std::string first = GatewayClientServices::new_uuid4();
    // std::regex: GoogleTest's own matcher on Windows knows no classes or counts.
    static const std::regex canonical("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(first, canonical)) << first;
    EXPECT_NE(first, GatewayClientServices::new_uuid4());
}

}  // namespace
}  // namespace quellmar::core
