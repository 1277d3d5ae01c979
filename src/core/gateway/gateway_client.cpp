// The gateway client: role and route checks first (they cost no traffic),
// then one login per client, paced requests and strict checks of every
// answer. An error at any step ends the whole operation; nothing is retried.
#include "core/gateway/gateway_client.hpp"

#include <random>
#include <thread>

#include <fmt/format.h>

#include "core/vocabulary/routes.hpp"
#include "core/vocabulary/status_labels.hpp"
#include "frame/json_text.hpp"
#include "frame/secret_text.hpp"
#include "frame/utf8.hpp"
#include "frame/encoding.hpp"

namespace quellmar::core {
namespace {

using nlohmann::ordered_json;

// Paths are appended to GATEWAY by the session; for error messages post_json rebuilds the same
// full address from gateway() plus the path.
constexpr std::string_view ENTER_ENDPOINT = "/enter/enter";
constexpr std::string_view LOGIN_ENDPOINT = "/client/login";
constexpr std::string_view TIMETABLE_ENDPOINT = "/timetable/bookingTimetable";
constexpr std::string_view CLIENT_DATA_ENDPOINT = "/client/clientData";

// Each form field carries one value: the enter field a fresh UUID, the other two a JSON text built
// by gateway_json_text.
constexpr const char* ENTER_FIELD = "tx_h2wdrbooking_enter[formData][sessionId]";
constexpr const char* CLIENT_FIELD = "tx_h2wdrbooking_client[formData]";
constexpr const char* TIMETABLE_FIELD = "tx_h2wdrbooking_timetable[formData]";

// Wipes the given texts when the scope ends, also on the way out of an error.
class WipeOnExit {
public:
    // Holds pointers only, so the texts must outlive this object; both the password inside the
    // body and the encoded field are listed because each holds a full copy.
    explicit WipeOnExit(std::vector<std::string*> texts) : texts_(std::move(texts)) {}
    // Also runs when the post, the status check or the parse throws; after wipe_now it simply
    // wipes the same texts again.
    ~WipeOnExit() { wipe_now(); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;
    void wipe_now() noexcept {
        for (std::string* text : texts_) frame::wipe(*text);
    }

private:
    std::vector<std::string*> texts_;
};

// Returns a pointer into object, valid only while object is alive and unchanged; nullptr when the
// member is absent.
const ordered_json* member(const ordered_json& object, const char* name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// A member counts only if present and true by frame::is_truthy, so an absent member and a
// false-valued one are treated alike.
bool truthy_member(const ordered_json& object, const char* name) {
    const ordered_json* value = member(object, name);
    return value && frame::is_truthy(*value);
}

// The trimmed text form of a true-valued member, "" otherwise.
std::string trimmed_text(const ordered_json& element, const char* name) {
    if (!truthy_member(element, name)) return {};
    return frame::trim_unicode(frame::python_text(*member(element, name)));
}

// Absent or false-valued durations yield 0; a true-valued one that frame::whole_number_value
// cannot turn into a whole number stops the whole timetable read.
std::int64_t duration_minutes(const ordered_json& element) {
    if (!truthy_member(element, "duration_min")) return 0;
    const std::optional<std::int64_t> minutes = frame::whole_number_value(*member(element, "duration_min"));
    if (!minutes) throw Error("Die Fahrplanantwort enthält eine ungültige Fahrtdauer.");
    return *minutes;
}

// Order of choice: the fixed label for a known code, then the gateway's status_message, then the
// raw code, then "Ohne Angabe"; an empty code with no message gives "Ohne Angabe".
std::string display_status_text(const std::string& status_code, const ordered_json& element) {
    for (const StatusLabel& label : STATUS_LABELS)
        if (label.code == status_code) return std::string(label.label);
    if (truthy_member(element, "status_message")) return frame::python_text(*member(element, "status_message"));
    if (!status_code.empty()) return status_code;
    return "Ohne Angabe";
}

// Each thread seeds its own generator once; with the bounds as they stand, every draw lies between
// 0.35 and 0.9 seconds.
double random_pause_seconds() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_real_distribution<double> distribution(FAST_CLICK_DELAY_SECONDS[0], FAST_CLICK_DELAY_SECONDS[1]);
    return distribution(generator);
}

}  // namespace

void GatewayClientServices::pause_thread(std::chrono::duration<double> length) {
    std::this_thread::sleep_for(length);
}

std::string GatewayClientServices::new_uuid4() { return frame::new_uuid4(); }

// An indent of -1 gives the compact form; the third argument makes the dump escape every non-ASCII
// character.
std::string gateway_json_text(const ordered_json& value) {
    // nlohmann writes its \u escapes with lower-case digits and surrogate pairs beyond the BMP.
    return value.dump(-1, ' ', true);
}

// Each part is zero-padded, so month 3 and day 7 come out as 03 and 07.
std::string iso_date_text(std::chrono::year_month_day day) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                       static_cast<unsigned>(day.day()));
}

// Date and route come from the request, not from the element; a non-object element throws, which
// discards the rows of the whole answer.
SailingRow sailing_row_from_gateway(const ordered_json& element, std::string_view travel_date, std::string_view origin,
                                    std::string_view destination) {
    if (!element.is_object()) throw Error("Die Fahrplanantwort enthält eine Abfahrt in unbekanntem Format.");
    SailingRow row;
    row.date = std::string(travel_date);
    row.origin = std::string(origin);
    row.destination = std::string(destination);
    row.departure_time = trimmed_text(element, "departure_time");
    row.arrival_time = trimmed_text(element, "arrival_time");
    row.duration_min = duration_minutes(element);
    row.vessel_code = trimmed_text(element, "vessel");
    // A missing or false-valued vessel_name becomes "Fähre"; present names are trimmed.
    row.vessel_name = frame::trim_unicode(truthy_member(element, "vessel_name")
                                              ? frame::python_text(*member(element, "vessel_name"))
                                              : std::string("Fähre"));
    row.voyage_number = trimmed_text(element, "voyage_number");
    // Unlike the other texts the status code is not trimmed, and it is the key for the display
    // lookup below.
    row.status_code = truthy_member(element, "status") ? frame::python_text(*member(element, "status")) : "";
    row.status = display_status_text(row.status_code, element);
    return row;
}

GatewayClient::GatewayClient(AccountRole role, std::string credential_target, GatewayClientServices services)
    : role_(role), credential_target_(std::move(credential_target)), services_(std::move(services)) {}

// The first request of a client goes out at once; every later one waits a random pause first. The
// count grows only after the session returns, so a request that throws is not counted.
GatewayResponse GatewayClient::post(std::string_view endpoint, const FormFields& fields) {
    if (request_count_ != 0) services_.pause(std::chrono::duration<double>(random_pause_seconds()));
    GatewayResponse response = session_->post(endpoint, fields);
    ++request_count_;
    return response;
}

// The status is checked before parsing, so a non-2xx body is never read; a body that is not JSON
// makes nlohmann throw a parse error.
ordered_json GatewayClient::post_json(std::string_view endpoint, const FormFields& fields) {
    const GatewayResponse response = post(endpoint, fields);
    check_status(response, gateway() + std::string(endpoint));
    return ordered_json::parse(response.body);
}

// Every call opens a new session and so a new cookie jar; the credential is read before any
// traffic.
void GatewayClient::login() {
    Credential credential = services_.read_credential(credential_target_);
    session_ = services_.new_session();

    // The enter step sends a fresh UUID; the session_id the answer grants is what the login body
    // and every later body send.
    const ordered_json enter = post_json(ENTER_ENDPOINT, {{ENTER_FIELD, services_.new_uuid()}});
    if (!enter.is_object()) throw Error("Die Antwort des Gateways auf die Sitzungsanfrage hat ein unbekanntes Format.");
    if (!truthy_member(enter, "enter_allowed")) throw Error("Das Gateway hat keine Sitzung freigegeben.");
    const ordered_json* session_value = member(enter, "session_id");
    if (!session_value || session_value->is_null()) throw Error("Das Gateway hat keine Sitzungsnummer vergeben.");
    const std::string session_id = frame::python_text(*session_value);

    ordered_json body;
    body["sessionId"] = session_id;
    body["name"] = credential.user_name;
    body["password"] = credential.password.reveal();
    // Another fresh UUID, drawn separately from the one sent on enter.
    body["device_UDID"] = services_.new_uuid();
    body["hash_valid_seconds"] = 3600;
    FormFields fields{{CLIENT_FIELD, gateway_json_text(body)}};
    ordered_json answer;
    {
        // The pointers are taken only after body and fields are complete; a later edit to either
        // could move the strings they point at.
        WipeOnExit wipe({&body["password"].get_ref<std::string&>(), &fields.front().second});
        // The local copy goes first: the request object holds all the password still needed.
        credential.password = frame::SecretText();
        const GatewayResponse response = post(LOGIN_ENDPOINT, fields);
        // Wiped right after the request and before the status check, so a failed check or a parse
        // error does not keep the texts in memory any longer.
        wipe.wipe_now();
        check_status(response, gateway() + std::string(LOGIN_ENDPOINT));
        answer = ordered_json::parse(response.body);
    }
    if (!answer.is_object()) throw Error("Die Antwort des Gateways auf die Anmeldung hat ein unbekanntes Format.");
    // Both client_number and token must be present and true-valued; otherwise this call sets no
    // auth_, and ensure_login will log in again on the next fetch.
    if (!truthy_member(answer, "client_number") || !truthy_member(answer, "token"))
        throw Error("Die Anmeldung bei meineFähre ist fehlgeschlagen.");
    auth_ = GatewayAuth{session_id, frame::python_text(answer["client_number"]), frame::python_text(answer["token"])};
}

// Logs in lazily on the first fetch; once both session and auth exist, later fetches of the same
// client reuse them.
void GatewayClient::ensure_login() {
    if (!session_ || !auth_) login();
}

std::vector<SailingRow> GatewayClient::fetch_timetable(std::string_view origin, std::string_view destination,
                                                       std::chrono::year_month_day travel_date) {
    // Role checks come before any credential read or network access, so a wrong account is refused
    // without traffic.
    if (role_ != AccountRole::SCHEDULE)
        throw RoleViolation("Das Buchungskonto darf niemals für Fahrplanabfragen verwendet werden.");
    return fetch_timetable_request(origin, destination, travel_date);
}

std::vector<SailingRow> GatewayClient::fetch_timetable_for_booked_journey(std::string_view origin,
                                                                          std::string_view destination,
                                                                          std::chrono::year_month_day travel_date,
                                                                          bool booking_verified) {
    if (role_ != AccountRole::BOOKING_READONLY)
        throw RoleViolation("Der gebuchte Fahrplan muss mit dem persönlichen Konto gelesen werden.");
    // The flag is taken as the caller gives it; false is refused before any traffic.
    if (!booking_verified)
        throw RoleViolation("Das persönliche Konto darf nur den Fahrplan einer exakt gespeicherten Buchung lesen.");
    return fetch_timetable_request(origin, destination, travel_date);
}

std::vector<SailingRow> GatewayClient::fetch_timetable_request(std::string_view origin, std::string_view destination,
                                                               std::chrono::year_month_day travel_date) {
    // The route check precedes the login, so an unknown pair costs no request.
    if (!is_known_direction(origin, destination)) throw ValidationError("Die Verbindung ist nicht freigegeben.");
    ensure_login();
    const std::string day = iso_date_text(travel_date);

    // trips and tickets are objects keyed "0", not arrays; one ticket of type ERW without vehicle
    // is asked for.
    ordered_json trip;
    trip["departure_harbor"] = origin;
    trip["arrival_harbor"] = destination;
    trip["date"] = day;
    trip["date_open"] = false;
    ordered_json ticket;
    ticket["ticket_type"] = "ERW";
    ticket["is_vehicle"] = false;
    ticket["ticket_quantity"] = 1;
    ticket["ticket_quantity2"] = nullptr;
    ticket["line_id"] = "0";
    ordered_json body;
    body["booking_number"] = "";
    body["sessionId"] = auth_->session_id;
    body["client_number"] = auth_->client_number;
    // The login token travels as client_password.
    body["client_password"] = auth_->token;
    body["trips"]["0"] = std::move(trip);
    body["tickets"]["0"] = std::move(ticket);

    const ordered_json answer = post_json(TIMETABLE_ENDPOINT, {{TIMETABLE_FIELD, gateway_json_text(body)}});
    const ordered_json* out = answer.is_object() ? member(answer, "out") : nullptr;
    // A non-object answer, or a missing or non-array out, is refused; an empty out yields no rows.
    if (!out || !out->is_array()) throw Error("Die Fahrplanantwort hat ein unbekanntes Format.");
    std::vector<SailingRow> rows;
    rows.reserve(out->size());
    for (const ordered_json& element : *out) rows.push_back(sailing_row_from_gateway(element, day, origin, destination));
    return rows;
}

ordered_json GatewayClient::fetch_bookings_readonly() {
    if (role_ != AccountRole::BOOKING_READONLY)
        throw RoleViolation("Online-Buchungen dürfen nur mit dem Buchungskonto gelesen werden.");
    ensure_login();

    ordered_json sections;
    sections["vehicle_list"] = false;
    sections["address"] = false;
    // Only the booking list is asked for; the answer object is returned whole, with no further
    // checks of its members.
    sections["booking_list"] = true;
    sections["employee_discount_list"] = false;
    sections["multicard_list"] = false;
    ordered_json body;
    body["sessionId"] = auth_->session_id;
    body["client_number"] = auth_->client_number;
    body["client_password"] = auth_->token;
    body["sections"] = std::move(sections);

    ordered_json answer = post_json(CLIENT_DATA_ENDPOINT, {{CLIENT_FIELD, gateway_json_text(body)}});
    if (!answer.is_object()) throw Error("Die Buchungsantwort hat ein unbekanntes Format.");
    return answer;
}

}  // namespace quellmar::core
