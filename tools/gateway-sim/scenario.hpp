// What a test or demo scripts: accounts, changes to single departures and
// faults per endpoint. Loaded from a JSON file, re-read when the file changes,
// or replaced through the admin route.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quellmar::sim {

struct Account {
    std::string name;
    std::string password;
    std::string client_number;
    nlohmann::ordered_json bookings;  // null: none; "demo": generated; array: booking_list; object: whole answer
};

struct Override {
    std::string date;  // "YYYY-MM-DD", or "+N" / "-N" days from the simulator's today
    std::string origin;
    std::string destination;
    std::string departure;  // "HH:MM" of the generated departure
    bool removed = false;
    std::optional<std::string> status;
    std::optional<std::string> status_message;
    std::optional<std::string> departure_time;
    std::optional<std::string> arrival_time;
    std::optional<int> duration_min;
};

inline constexpr const char* FAULT_KINDS[] = {"http_500", "stall", "non_json", "refuse", "missing_token", "drop"};

struct Fault {
    std::string kind;
    double seconds = 0;          // stall only
    std::size_t after_bytes = 0;  // stall and drop: answer bytes sent before the pause or the close
    int times = -1;      // how many requests it hits after a (re)load; -1: all
};

// The simulator's clock: local calendar day and minute of the day.
struct SimNow {
    std::chrono::sys_days today;
    int minute = 0;
};

struct Scenario {
    std::uint32_t seed = 1;
    std::optional<std::string> now;  // "YYYY-MM-DDTHH:MM", local; unset: the real clock
    int sold_out_percent = 12;
    std::vector<Account> accounts;
    std::vector<Override> overrides;
    std::map<std::string, Fault> faults;  // by endpoint: enter, login, timetable, client_data

    SimNow clock() const;
    const Account* find_account(const std::string& name) const;
};

// Throws std::runtime_error naming the first thing it does not understand.
Scenario parse_scenario(const nlohmann::json& document);

std::optional<std::chrono::sys_days> parse_iso_date(const std::string& text);
std::string iso_date(std::chrono::sys_days day);
// "+2" relative to today, or an ISO date; none for anything else.
std::optional<std::chrono::sys_days> resolve_date(const std::string& text, std::chrono::sys_days today);

class ScenarioStore {
public:
    explicit ScenarioStore(std::optional<std::filesystem::path> path);

    // The current scenario; re-reads the file first when its modification
    // time or size changed. A broken file keeps the previous scenario.
    std::shared_ptr<const Scenario> current();
    void replace(Scenario scenario);
    // The fault configured for an endpoint, counting it against its `times`.
    std::optional<Fault> take_fault(const std::string& endpoint);

private:
    void load_locked();

    std::mutex mutex_;
    std::optional<std::filesystem::path> path_;
    std::filesystem::file_time_type mtime_{};
    std::uintmax_t size_ = 0;
    std::shared_ptr<const Scenario> scenario_;
    std::map<std::string, int> fault_hits_;
};

}  // namespace quellmar::sim
