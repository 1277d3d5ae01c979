// Request checks are deliberately strict (exact field sets, types, the cookie
// of the session): the simulator exists to catch a client that is sloppy.
#include "gateway.hpp"

#include <regex>
#include <stdexcept>

#include <fmt/core.h>
#include <openssl/rand.h>

#include "bookings.hpp"
#include "core/vocabulary/routes.hpp"
#include "frame/clock.hpp"
#include "multipart.hpp"
#include "timetable.hpp"

namespace quellmar::sim {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// A refused request; the status and message become the answer.
struct Refusal {
    // Thrown anywhere below handle and caught only there. It does not derive from std::exception,
    // so other errors such as a failing RAND_bytes pass out of handle uncaught.
    int status;
    std::string message;
};

// Two hex digits per byte, so 16 bytes give 32 characters.
std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) throw std::runtime_error("RAND_bytes");
    std::string text;
    for (const unsigned char c : raw) text += fmt::format("{:02x}", c);
    return text;
}

bool is_uuid4(const std::string& text) {
    // Only lowercase hex matches, with version digit 4 and a variant digit of 8, 9, a or b. An
    // uppercase UUID is refused.
    static const std::regex pattern("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    return std::regex_match(text, pattern);
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Reads every Cookie header regardless of case and splits each one on ';'. Leading spaces are
// trimmed, and pieces without '=' are skipped. A later cookie of the same name overwrites an
// earlier one, and a value keeps any further '='. For example, "a=1; b=2" gives a→1 and b→2.
std::map<std::string, std::string> parse_cookies(const GatewayRequest& request) {
    std::map<std::string, std::string> cookies;
    for (const auto& [name, value] : request.headers) {
        if (lower(name) != "cookie") continue;
        std::size_t pos = 0;
        while (pos < value.size()) {
            // find returns npos when no ';' follows, min caps it at the size, and pos then passes
            // the end, which stops the loop.
            const std::size_t end = std::min(value.find(';', pos), value.size());
            std::string pair = value.substr(pos, end - pos);
            pos = end + 1;
            const std::size_t start = pair.find_first_not_of(' ');
            if (start == std::string::npos) continue;
            pair = pair.substr(start);
            const std::size_t equals = pair.find('=');
            if (equals == std::string::npos) continue;
            cookies[pair.substr(0, equals)] = pair.substr(equals + 1);
        }
    }
    return cookies;
}

// Returns the first header whose name matches regardless of case. An absent header yields an empty
// string, just like an empty value.
std::string header_value(const GatewayRequest& request, const std::string& name) {
    for (const auto& [key, value] : request.headers) {
        if (lower(key) == lower(name)) return value;
    }
    return {};
}

GatewayAnswer json_answer(int status, const ordered_json& body) {
    GatewayAnswer answer;
    answer.status = status;
    answer.body = body.dump();
    return answer;
}

const std::string& only_field(const std::map<std::string, std::string>& fields, const char* name) {
    // Exactly one form part is allowed, and it must carry this name; any extra part is refused.
    if (fields.size() != 1 || !fields.contains(name)) {
        throw Refusal{400, fmt::format("Erwartet genau das Feld {}.", name)};
    }
    return fields.at(name);
}

json form_json(const std::string& text) {
    json value = json::parse(text, nullptr, false);
    if (!value.is_object()) throw Refusal{400, "formData ist kein JSON-Objekt."};
    for (const unsigned char c : text) {
        if (c >= 0x80) throw Refusal{400, "formData enthält Zeichen außerhalb von ASCII."};
    }
    return value;
}

const json& member(const json& object, const char* name, json::value_t type) {
    // The type must match exactly. The parser stores a non-negative integer as number_unsigned,
    // which is why hash_valid_seconds is checked with is_number_integer instead.
    if (!object.contains(name) || object[name].type() != type) {
        throw Refusal{400, fmt::format("formData: {} fehlt oder hat den falschen Typ.", name)};
    }
    return object[name];
}

void exact_members(const json& object, std::initializer_list<const char*> names, const char* where) {
    // Object keys are unique, so an equal count plus every name being present means exactly this
    // set of members.
    if (object.size() != names.size()) throw Refusal{400, fmt::format("{}: unerwartete Felder.", where)};
    for (const char* name : names) {
        if (!object.contains(name)) throw Refusal{400, fmt::format("{}: {} fehlt.", where, name)};
    }
}

std::string endpoint_of(const std::string& target) {
    // Targets are matched whole, so a query string or trailing slash gives an empty endpoint and a
    // 404.
    if (target == "/enter/enter") return "enter";
    if (target == "/client/login") return "login";
    if (target == "/timetable/bookingTimetable") return "timetable";
    if (target == "/client/clientData") return "client_data";
    return {};
}

}  // namespace

Gateway::Gateway(ScenarioStore& scenarios, Journal& journal) : scenarios_(scenarios), journal_(journal) {}

GatewayAnswer Gateway::handle(const GatewayRequest& request) {
    const auto received = std::chrono::steady_clock::now();
    scenarios_.current();  // every request notices a changed scenario file, refused ones too
    const std::string endpoint = endpoint_of(request.target);
    const std::map<std::string, std::string> cookies = parse_cookies(request);

    // The journal entry is started before any check, so refused requests are recorded as well.
    // Sequence numbers are taken under the mutex, and "t" counts seconds since started_.
    ordered_json entry;
    {
        std::lock_guard lock(mutex_);
        entry["seq"] = ++sequence_;
    }
    entry["time"] = frame::iso_timestamp(frame::Clock::now());
    entry["t"] = std::chrono::duration<double>(received - started_).count();
    entry["endpoint"] = endpoint;
    entry["method"] = request.method;
    entry["target"] = request.target;
    entry["headers"] = ordered_json::array();
    for (const auto& [name, value] : request.headers) entry["headers"].push_back({name, value});
    entry["cookies"] = cookies;
    entry["fields"] = ordered_json::array();

    GatewayAnswer answer;
    try {
        // An unknown endpoint is reported before a wrong method.
        if (endpoint.empty()) throw Refusal{404, "Unbekannter Endpunkt."};
        if (request.method != "POST") throw Refusal{405, "Nur POST ist erlaubt."};
        std::vector<FormPart> parts;
        try {
            parts = parse_form_data(header_value(request, "Content-Type"), request.body);
        } catch (const MultipartError& e) {
            throw Refusal{400, e.what()};
        }
        std::map<std::string, std::string> fields;
        for (const FormPart& part : parts) {
            ordered_json field;
            field["name"] = part.name;
            field["value"] = mask_passwords(part.value);
            field["part_headers"] = ordered_json::array();
            for (const auto& [name, value] : part.headers) field["part_headers"].push_back({name, value});
            entry["fields"].push_back(std::move(field));
            // The field enters the journal before the duplicate check, so a refused duplicate is
            // still recorded.
            if (!fields.emplace(part.name, part.value).second) throw Refusal{400, "Feld doppelt: " + part.name};
        }
        answer = dispatch(endpoint, fields, cookies, entry);
    } catch (const Refusal& refusal) {
        answer = json_answer(refusal.status, {{"error", refusal.message}});
        // A 405 names the one allowed method in an Allow header, as HTTP requires.
        if (refusal.status == 405) answer.headers.emplace_back("Allow", "POST");
    }
    entry["status"] = answer.status;
    // stall_seconds enters the journal only when the answer actually stalls.
    if (answer.stall_seconds > 0) entry["stall_seconds"] = answer.stall_seconds;
    journal_.record(entry);
    return answer;
}

GatewayAnswer Gateway::dispatch(const std::string& endpoint,
                                const std::map<std::string, std::string>& fields,
                                const std::map<std::string, std::string>& cookies, ordered_json& entry) {
    const std::shared_ptr<const Scenario> scenario = scenarios_.current();
    double stall = 0;
    std::size_t stall_after = 0;
    bool drop = false;
    std::string refusal_kind;
    // http_500 and non_json answer at once, before any field or session check. stall and drop only
    // mark the answer's transport at the end. Every kind is kept in refusal_kind, which enter and
    // login compare against "refuse" and login against "missing_token".
    if (const auto fault = scenarios_.take_fault(endpoint)) {
        entry["fault"] = fault->kind;
        if (fault->kind == "http_500") {
            GatewayAnswer answer;
            answer.status = 500;
            answer.content_type = "text/html; charset=utf-8";
            answer.body = "<html><body><h1>500 Internal Server Error</h1></body></html>";
            return answer;
        }
        if (fault->kind == "non_json") {
            GatewayAnswer answer;
            answer.content_type = "text/html; charset=utf-8";
            answer.body = "<html><body>Wartungsarbeiten – bitte später erneut versuchen.</body></html>";
            return answer;
        }
        if (fault->kind == "stall") {
            stall = fault->seconds;
            stall_after = fault->after_bytes;
        }
        if (fault->kind == "drop") {
            drop = true;
            stall_after = fault->after_bytes;
        }
        refusal_kind = fault->kind;
    }

    // The session of a later request: known id, its cookie, and after login its credentials.
    const auto session_for = [&](const std::string& session_id) -> Session& {
        const auto found = sessions_.find(session_id);
        const auto cookie = cookies.find(SESSION_COOKIE);
        if (found == sessions_.end() || cookie == cookies.end() || cookie->second != found->second.cookie) {
            throw Refusal{403, "Sitzung ungültig oder abgelaufen."};
        }
        return found->second;
    };

    GatewayAnswer answer;
    if (endpoint == "enter") {
        const std::string& proposed = only_field(fields, ENTER_FIELD);
        // The proposed id is only validated, and the answer carries a freshly made id instead.
        if (!is_uuid4(proposed)) throw Refusal{400, "sessionId ist keine UUID."};
        if (refusal_kind == "refuse") {
            answer = json_answer(200, {{"enter_allowed", false}, {"session_id", nullptr}});
        } else {
            const std::string session_id = random_hex(16);
            const std::string cookie = random_hex(16);
            {
                std::lock_guard lock(mutex_);
                // A new session has no account or token until login fills them in.
                sessions_[session_id] = Session{cookie, "", "", ""};
            }
            answer = json_answer(200, {{"enter_allowed", true}, {"session_id", session_id}});
            answer.headers.emplace_back(
                "Set-Cookie", fmt::format("{}={}; path=/; secure; HttpOnly; SameSite=Lax", SESSION_COOKIE, cookie));
        }
    } else if (endpoint == "login") {
        const json form = form_json(only_field(fields, CLIENT_FIELD));
        exact_members(form, {"sessionId", "name", "password", "device_UDID", "hash_valid_seconds"}, "login");
        const std::string session_id = member(form, "sessionId", json::value_t::string);
        const std::string name = member(form, "name", json::value_t::string);
        const std::string password = member(form, "password", json::value_t::string);
        if (!is_uuid4(member(form, "device_UDID", json::value_t::string))) {
            throw Refusal{400, "device_UDID ist keine UUID."};
        }
        if (!form["hash_valid_seconds"].is_number_integer()) throw Refusal{400, "hash_valid_seconds ist keine Zahl."};
        std::lock_guard lock(mutex_);
        Session& session = session_for(session_id);
        const Account* account = scenario->find_account(name);
        // An unknown name and a wrong password give the same 200 answer with null values, so the
        // two cannot be told apart.
        if (refusal_kind == "refuse" || account == nullptr || account->password != password) {
            answer = json_answer(200, {{"client_number", nullptr},
                                       {"token", nullptr},
                                       {"message", "Benutzername oder Passwort ist falsch."}});
        } else {
            session.account = account->name;
            session.client_number = account->client_number;
            // The missing_token fault stores an empty token, so every later timetable or
            // clientData call on this session fails the 403 check below.
            session.token = refusal_kind == "missing_token" ? "" : random_hex(20);
            ordered_json body;
            // Digits only come back as a number, as the portal does.
            const bool digits = !account->client_number.empty() && account->client_number.size() < 16 &&
                                account->client_number.find_first_not_of("0123456789") == std::string::npos;
            if (digits) {
                body["client_number"] = std::stoll(account->client_number);
            } else {
                body["client_number"] = account->client_number;
            }
            body["token"] = session.token;
            // Echoes the client's own value back unchanged.
            body["hash_valid_seconds"] = form["hash_valid_seconds"];
            answer = json_answer(200, body);
        }
    } else {
        const bool timetable = endpoint == "timetable";
        const json form = form_json(only_field(fields, timetable ? TIMETABLE_FIELD : CLIENT_FIELD));
        if (timetable) {
            exact_members(form, {"booking_number", "sessionId", "client_number", "client_password", "trips", "tickets"},
                          "timetable");
        } else {
            exact_members(form, {"sessionId", "client_number", "client_password", "sections"}, "clientData");
        }
        const std::string session_id = member(form, "sessionId", json::value_t::string);
        const std::string client_number = member(form, "client_number", json::value_t::string);
        const std::string token = member(form, "client_password", json::value_t::string);
        // A copy is taken under the lock, so the checks below run without holding it.
        Session session;
        {
            std::lock_guard lock(mutex_);
            session = session_for(session_id);
        }
        // An empty account means login has not succeeded on this session yet.
        if (session.account.empty() || session.token.empty() || client_number != session.client_number ||
            token != session.token) {
            throw Refusal{403, "Kundennummer oder Token ungültig."};
        }
        if (timetable) {
            // booking_number and tickets are only type-checked, and their values are never used.
            // trips must be an object with an object member "0".
            member(form, "booking_number", json::value_t::string);
            member(form, "tickets", json::value_t::object);
            const json& trip = member(member(form, "trips", json::value_t::object), "0", json::value_t::object);
            const std::string origin = member(trip, "departure_harbor", json::value_t::string);
            const std::string destination = member(trip, "arrival_harbor", json::value_t::string);
            const auto day = parse_iso_date(member(trip, "date", json::value_t::string));
            // Refusals follow the order of these checks, so a missing date_open is reported before
            // a date that is not a date.
            member(trip, "date_open", json::value_t::boolean);
            if (!day) throw Refusal{400, "date ist kein Datum."};
            ordered_json out = ordered_json::array();
            // An unknown direction still answers 200, with an empty out array.
            if (core::is_known_direction(origin, destination)) {
                out = timetable_out(*scenario, *day, origin, destination);
            }
            answer = json_answer(200, {{"out", out}});
        } else {
            const json& sections = member(form, "sections", json::value_t::object);
            const Account* account = scenario->find_account(session.account);
            // An account removed from the scenario after login now gets a 403.
            if (account == nullptr) throw Refusal{403, "Das Konto ist nicht mehr eingerichtet."};
            answer = json_answer(200, client_data_answer(*scenario, *account, sections));
        }
    }
    // These settings reach only answers returned from here. A Refusal thrown after a stall or drop
    // fault leaves them unset, because handle then builds a fresh answer.
    answer.stall_seconds = stall;
    answer.stall_after = stall_after;
    answer.drop = drop;
    return answer;
}

}  // namespace quellmar::sim
