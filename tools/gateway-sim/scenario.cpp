// Scenario reading is strict about names: a misspelt member in a test's
// scenario should fail loudly instead of silently scripting nothing.
#include "scenario.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

#include <fmt/core.h>

#include "core/vocabulary/routes.hpp"

namespace quellmar::sim {

namespace {

using nlohmann::json;

// Only unknown keys are rejected here; required keys are checked by text_member. A value that is
// not an object fails even when it has no members.
void only_members(const json& object, const std::set<std::string>& allowed, const std::string& where) {
    if (!object.is_object()) throw std::runtime_error(where + " muss ein Objekt sein.");
    for (const auto& [key, value] : object.items()) {
        if (!allowed.contains(key)) throw std::runtime_error(fmt::format("Unbekanntes Feld {} in {}.", key, where));
    }
}

std::string text_member(const json& object, const char* key, const std::string& where) {
    // A member that is present but not a string fails in the same way as a missing one.
    if (!object.contains(key) || !object[key].is_string()) {
        throw std::runtime_error(fmt::format("{} braucht den Text {}.", where, key));
    }
    return object[key].get<std::string>();
}

std::optional<std::string> optional_text(const json& object, const char* key, const std::string& where) {
    // The member may be absent, but if it is present it must be a string.
    if (!object.contains(key)) return std::nullopt;
    return text_member(object, key, where);
}

// Only the shape is checked, so "99:99" passes. Hour and minute ranges are not checked.
bool valid_clock(const std::string& text) {
    return text.size() == 5 && std::isdigit(static_cast<unsigned char>(text[0])) &&
           std::isdigit(static_cast<unsigned char>(text[1])) && text[2] == ':' &&
           std::isdigit(static_cast<unsigned char>(text[3])) && std::isdigit(static_cast<unsigned char>(text[4]));
}

}  // namespace

std::optional<std::chrono::sys_days> parse_iso_date(const std::string& text) {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    char tail = 0;
    // Because the length is fixed at 10, a trailing %c match means characters were left over.
    // Example: "2024-1-5xx" makes sscanf return 4, so it is rejected.
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &year, &month, &day, &tail) != 3) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    // ok() rejects dates that do not exist, such as 2023-02-30.
    if (!date.ok()) return std::nullopt;
    return std::chrono::sys_days{date};
}

std::string iso_date(std::chrono::sys_days day) {
    const std::chrono::year_month_day date{day};
    // Month and day are zero-padded. Example: March 5 of 2024 becomes 2024-03-05.
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

std::optional<std::chrono::sys_days> resolve_date(const std::string& text, std::chrono::sys_days today) {
    // A leading sign means a day offset from today: "+3" is three days later and "-1" is the day
    // before. Inputs such as "+" or "+3x" give nullopt, whether stoi throws or leaves characters
    // unread.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        std::size_t used = 0;
        try {
            const int offset = std::stoi(text, &used);
            if (used == text.size()) return today + std::chrono::days{offset};
        } catch (const std::logic_error&) {
        }
        return std::nullopt;
    }
    return parse_iso_date(text);
}

SimNow Scenario::clock() const {
    if (now) {
        // now was checked in parse_scenario, so the date and the fixed positions of the time are
        // known to be valid. Example: "2024-05-01T07:30" gives minute 450.
        const auto day = parse_iso_date(now->substr(0, 10));
        return SimNow{*day, std::stoi(now->substr(11, 2)) * 60 + std::stoi(now->substr(14, 2))};
    }
    // Without now, the local wall clock of the host is used.
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    const std::chrono::year_month_day date{std::chrono::year{local.tm_year + 1900},
                                           std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                           std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
    return SimNow{std::chrono::sys_days{date}, local.tm_hour * 60 + local.tm_min};
}

const Account* Scenario::find_account(const std::string& name) const {
    // The search is linear, and the first account with a matching name wins.
    for (const Account& account : accounts) {
        if (account.name == name) return &account;
    }
    return nullptr;
}

Scenario parse_scenario(const json& document) {
    // comment is accepted only so that scenario files can carry notes; its value is never read.
    only_members(document, {"seed", "now", "sold_out_percent", "accounts", "overrides", "faults", "comment"},
                 "dem Szenario");
    Scenario scenario;
    if (document.contains("seed")) scenario.seed = document["seed"].get<std::uint32_t>();
    if (document.contains("now")) {
        const std::string now = text_member(document, "now", "Das Szenario");
        if (now.size() != 16 || now[10] != 'T' || !parse_iso_date(now.substr(0, 10)) ||
            !valid_clock(now.substr(11))) {
            throw std::runtime_error("now muss die Form YYYY-MM-DDTHH:MM haben.");
        }
        scenario.now = now;
    }
    if (document.contains("sold_out_percent")) {
        // Out-of-range values are clamped rather than refused: 150 becomes 100 and -5 becomes 0.
        scenario.sold_out_percent = std::clamp(document["sold_out_percent"].get<int>(), 0, 100);
    }
    // Without accounts, the loop runs over an empty array.
    for (const json& item : document.value("accounts", json::array())) {
        only_members(item, {"name", "password", "client_number", "bookings"}, "einem Konto");
        Account account;
        account.name = text_member(item, "name", "Ein Konto");
        account.password = text_member(item, "password", "Ein Konto");
        account.client_number = text_member(item, "client_number", "Ein Konto");
        if (item.contains("bookings")) {
            // The value is converted to ordered_json by going through its text form.
            account.bookings = nlohmann::ordered_json::parse(item["bookings"].dump());
            const auto& bookings = account.bookings;
            // The string "demo" is the only text value allowed.
            if (!(bookings.is_null() || bookings.is_array() || bookings.is_object() || bookings == "demo")) {
                throw std::runtime_error("bookings muss null, \"demo\", eine Liste oder ein Objekt sein.");
            }
        }
        scenario.accounts.push_back(std::move(account));
    }
    for (const json& item : document.value("overrides", json::array())) {
        const std::string where = "Eine Abweichung";
        only_members(item,
                     {"date", "origin", "destination", "departure", "removed", "status", "status_message",
                      "departure_time", "arrival_time", "duration_min", "comment"},
                     "einer Abweichung");
        Override change;
        change.date = text_member(item, "date", where);
        // Only the form is checked here, against an arbitrary reference day, so an offset like
        // "+2" passes whatever today is.
        if (!resolve_date(change.date, std::chrono::sys_days{})) {
            throw std::runtime_error("date einer Abweichung ist weder YYYY-MM-DD noch +N.");
        }
        change.origin = text_member(item, "origin", where);
        change.destination = text_member(item, "destination", where);
        if (!core::is_known_direction(change.origin, change.destination)) {
            throw std::runtime_error(fmt::format("Unbekannte Richtung {}-{}.", change.origin, change.destination));
        }
        change.departure = text_member(item, "departure", where);
        if (!valid_clock(change.departure)) throw std::runtime_error("departure muss HH:MM sein.");
        // removed defaults to false when it is absent.
        change.removed = item.value("removed", false);
        change.status = optional_text(item, "status", where);
        change.status_message = optional_text(item, "status_message", where);
        change.departure_time = optional_text(item, "departure_time", where);
        change.arrival_time = optional_text(item, "arrival_time", where);
        if (item.contains("duration_min")) change.duration_min = item["duration_min"].get<int>();
        scenario.overrides.push_back(std::move(change));
    }
    const json faults = document.value("faults", json::object());
    // Faults are keyed by endpoint name, and only these four names are allowed. With no faults
    // member, an empty object passes.
    only_members(faults, {"enter", "login", "timetable", "client_data"}, "faults");
    for (const auto& [endpoint, item] : faults.items()) {
        only_members(item, {"kind", "seconds", "after_bytes", "times"}, "einem Fehler");
        Fault fault;
        fault.kind = text_member(item, "kind", "Ein Fehler");
        if (std::find(std::begin(FAULT_KINDS), std::end(FAULT_KINDS), fault.kind) == std::end(FAULT_KINDS)) {
            throw std::runtime_error("Unbekannte Fehlerart " + fault.kind + ".");
        }
        // refuse is allowed only for enter and login, and missing_token only for login.
        if ((fault.kind == "refuse" && endpoint != "enter" && endpoint != "login") ||
            (fault.kind == "missing_token" && endpoint != "login")) {
            throw std::runtime_error(fmt::format("Fehlerart {} passt nicht zu {}.", fault.kind, endpoint));
        }
        fault.seconds = item.value("seconds", 0.0);
        fault.after_bytes = item.value("after_bytes", std::size_t{0});
        // The default of -1 means the fault never runs out, as take_fault shows. seconds and
        // after_bytes default to 0.
        fault.times = item.value("times", -1);
        scenario.faults[endpoint] = fault;
    }
    return scenario;
}

ScenarioStore::ScenarioStore(std::optional<std::filesystem::path> path)
    : path_(std::move(path)), scenario_(std::make_shared<Scenario>()) {
    // Without a path, the store holds a default-constructed scenario and never reloads. With a
    // path, the file stamp is recorded before parsing, so later reloads compare against it. A
    // broken file here throws out of the constructor, and main then reports a failed start.
    if (path_) {
        std::ifstream in(*path_);
        if (!in) throw std::runtime_error("Szenario nicht lesbar: " + path_->string());
        mtime_ = std::filesystem::last_write_time(*path_);
        size_ = std::filesystem::file_size(*path_);
        scenario_ = std::make_shared<Scenario>(parse_scenario(json::parse(in)));
    }
}

// This runs with mutex_ held. The file is reread only when its modification time or size changed.
// A stat error, such as the file being briefly absent, keeps the current scenario.
void ScenarioStore::load_locked() {
    std::error_code error;
    const auto mtime = std::filesystem::last_write_time(*path_, error);
    if (error) return;
    const auto size = std::filesystem::file_size(*path_, error);
    if (error || (mtime == mtime_ && size == size_)) return;
    // The stamp is stored before parsing. A broken file is therefore reported once and not retried
    // until it changes again, and the previous scenario stays in force meanwhile.
    mtime_ = mtime;
    size_ = size;
    try {
        std::ifstream in(*path_);
        scenario_ = std::make_shared<Scenario>(parse_scenario(json::parse(in)));
        // The fault counters are reset so that each times limit starts from zero for the new
        // scenario.
        fault_hits_.clear();
        std::fprintf(stderr, "Szenario neu geladen: %s\n", path_->string().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Szenario nicht übernommen (%s): %s\n", path_->string().c_str(), e.what());
    }
}

// The file is checked on every call. Callers keep the returned pointer as a consistent snapshot,
// even if a reload replaces the scenario later.
std::shared_ptr<const Scenario> ScenarioStore::current() {
    std::lock_guard lock(mutex_);
    if (path_) load_locked();
    return scenario_;
}

// The file stamp is left unchanged. A scenario set here stays until the scenario file itself
// changes.
void ScenarioStore::replace(Scenario scenario) {
    std::lock_guard lock(mutex_);
    scenario_ = std::make_shared<Scenario>(std::move(scenario));
    fault_hits_.clear();
}

// Hits are counted per endpoint against the scenario currently held; no file reload happens here.
// Example: with times 2, the first two calls return the fault and the third returns nullopt. With
// times 0 the fault never fires.
std::optional<Fault> ScenarioStore::take_fault(const std::string& endpoint) {
    std::lock_guard lock(mutex_);
    const auto found = scenario_->faults.find(endpoint);
    if (found == scenario_->faults.end()) return std::nullopt;
    int& hits = fault_hits_[endpoint];
    if (found->second.times >= 0 && hits >= found->second.times) return std::nullopt;
    ++hits;
    return found->second;
}

}  // namespace quellmar::sim
