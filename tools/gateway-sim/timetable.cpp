// Timetable generation. Numbers follow the operator's scheme: F30xx for
// Dagebüll – Wyk – Wittdün, F29xx for Schlüttsiel – Hooge – Langeneß, counted
// through the day without gaps.
#include "timetable.hpp"

#include <algorithm>
#include <array>

#include <fmt/core.h>

namespace quellmar::sim {

namespace {

struct Vessel {
    const char* code;
    const char* name;
};

constexpr std::array<Vessel, 4> MAINLAND_FLEET{{
    {"UTH", "Uthlande"},
    {"SHO", "Schleswig-Holstein"},
    {"NOR", "Norderaue"},
    {"NFR", "Nordfriesland"},
}};
constexpr Vessel HALLIG_VESSEL{"HIL", "Hilligenlei"};

// Crossing times in minutes; WYK_STOP is the time a through ship lies at Wyk, so Dagebüll→Wittdün
// takes 50 + 15 + 65 = 130.
constexpr int DAGEBUELL_WYK = 50;
constexpr int WYK_WITTDUEN = 65;
constexpr int WYK_STOP = 15;

// start orders voyages for numbering; all segments share one voyage number and all onward segments
// get the next one.
struct Voyage {
    int start = 0;
    std::vector<Departure> segments;  // the first number's segments
    std::vector<Departure> onward;    // the remaining leg, next number
};

Departure segment(const char* origin, const char* destination, int start, int duration, const Vessel& vessel) {
    return Departure{origin, destination, start, duration, vessel.code, vessel.name, ""};
}

// Sorts by start, ties keeping insertion order, then numbers voyages consecutively from first and
// appends each segment to plan. A voyage with an onward leg uses two numbers: with first 1, if the
// earliest voyage has one, its segments get F3001, its onward leg F3002, and the next voyage
// F3003.
void number_voyages(std::vector<Voyage>& voyages, int first, const char* family, std::vector<Departure>& plan) {
    std::stable_sort(voyages.begin(), voyages.end(),
                     [](const Voyage& a, const Voyage& b) { return a.start < b.start; });
    int number = first;
    for (Voyage& voyage : voyages) {
        for (Departure& d : voyage.segments) {
            // {:02} pads the number to two digits, so number 3 in family 30 gives F3003.
            d.voyage_number = fmt::format("F{}{:02}", family, number);
            plan.push_back(d);
        }
        if (!voyage.onward.empty()) ++number;
        for (Departure& d : voyage.onward) {
            d.voyage_number = fmt::format("F{}{:02}", family, number);
            plan.push_back(d);
        }
        ++number;
    }
}

// FNV-1a step: XOR each byte into the hash, then multiply by the 32-bit FNV prime, wrapping modulo
// 2^32 as unsigned arithmetic does.
std::uint32_t mix(std::uint32_t hash, std::string_view text) {
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

// Default German text per status code; any other code, such as one set by an override, gets an
// empty message.
const char* status_message(const std::string& code) {
    if (code == "OK") return "Plätze verfügbar";
    if (code == "OVB") return "Ausgebucht";
    if (code == "DEP30") return "Abfahrt in weniger als 30 Minuten";
    if (code == "DEP") return "Abgefahren";
    return "";
}

}  // namespace

// Wraps any minute into one day, negatives included: 1500 gives 01:00 and -10 gives 23:50, so
// arrivals after midnight show the next day's clock time.
std::string clock_text(int minute) {
    const int wrapped = ((minute % 1440) + 1440) % 1440;
    return fmt::format("{:02}:{:02}", wrapped / 60, wrapped % 60);
}

// Builds both families' segments for one day, mainland first, each family numbered from 1 in start
// order; only the Halligen times depend on the day.
std::vector<Departure> sailing_plan(std::chrono::sys_days day) {
    std::vector<Departure> plan;

    // Dagebüll – Wyk – Wittdün: every other ship from Dagebüll goes on to Amrum.
    std::vector<Voyage> mainland;
    std::size_t ship = 0;
    // One counter shared by all three mainland loops, so ships rotate through the four in the
    // order voyages are created here, not in start order.
    const auto next_vessel = [&ship] { return MAINLAND_FLEET[ship++ % MAINLAND_FLEET.size()]; };
    // Minutes after midnight from Dagebüll; true marks a ship that goes on to Wittdün. 495 gives
    // Dagebüll→Wyk at 08:15, Dagebüll→Wittdün at 08:15 for 130 minutes, and Wyk→Wittdün at 09:20.
    constexpr std::array<std::pair<int, bool>, 8> from_dagebuell{{{375, false}, {495, true}, {615, false},
                                                                  {735, true}, {855, false}, {975, true},
                                                                  {1095, false}, {1215, false}}};
    for (const auto& [start, via_wyk] : from_dagebuell) {
        const Vessel vessel = next_vessel();
        Voyage voyage{start, {segment("DEDAG", "DEWYK", start, DAGEBUELL_WYK, vessel)}, {}};
        if (via_wyk) {
            voyage.segments.push_back(
                segment("DEDAG", "DEIAM", start, DAGEBUELL_WYK + WYK_STOP + WYK_WITTDUEN, vessel));
            voyage.onward.push_back(
                segment("DEWYK", "DEIAM", start + DAGEBUELL_WYK + WYK_STOP, WYK_WITTDUEN, vessel));
        }
        mainland.push_back(std::move(voyage));
    }
    // Ships from Wittdün mirror the through voyages: Wittdün→Wyk and Wittdün→Dagebüll under one
    // number, Wyk→Dagebüll 80 minutes later under the next.
    for (const int start : {450, 690, 930, 1155}) {
        const Vessel vessel = next_vessel();
        mainland.push_back(Voyage{start,
                                  {segment("DEIAM", "DEWYK", start, WYK_WITTDUEN, vessel),
                                   segment("DEIAM", "DEDAG", start, WYK_WITTDUEN + WYK_STOP + DAGEBUELL_WYK, vessel)},
                                  {segment("DEWYK", "DEDAG", start + WYK_WITTDUEN + WYK_STOP, DAGEBUELL_WYK, vessel)}});
    }
    // Extra Wyk→Dagebüll sailings with no through leg, one number each.
    for (const int start : {435, 630, 870, 1110, 1290}) {
        mainland.push_back(Voyage{start, {segment("DEWYK", "DEDAG", start, DAGEBUELL_WYK, next_vessel())}, {}});
    }
    number_voyages(mainland, 1, "30", plan);

    // Schlüttsiel – Hooge – Langeneß runs with the tide: one round a day,
    // moved by up to an hour from day to day.
    const int shift = static_cast<int>((day.time_since_epoch().count() * 50 % 125 + 125) % 125) - 60;
    std::vector<Voyage> halligen;
    // Origin, destination, nominal start and duration; all six get the same shift, so their order
    // and spacing never change.
    const std::array<std::tuple<const char*, const char*, int, int>, 6> round{{
        {"DESLQ", "DEHGE", 540, 70},
        {"DEHGE", "DE72C", 625, 40},
        {"DE72C", "DEHGE", 690, 40},
        {"DEHGE", "DESLQ", 750, 70},
        {"DESLQ", "DE72C", 870, 95},
        {"DE72C", "DESLQ", 1005, 95},
    }};
    for (const auto& [origin, destination, start, duration] : round) {
        const int departs = start + shift;
        halligen.push_back(Voyage{departs, {segment(origin, destination, departs, duration, HALLIG_VESSEL)}, {}});
    }
    number_voyages(halligen, 1, "29", plan);
    return plan;
}

nlohmann::ordered_json timetable_out(const Scenario& scenario, std::chrono::sys_days day, const std::string& origin,
                                     const std::string& destination) {
    // The scenario's clock, not the requested day, decides DEP and DEP30, so a request for a past
    // day shows every departure as departed.
    const SimNow now = scenario.clock();
    const std::string date = iso_date(day);
    std::vector<Departure> departures;
    for (const Departure& d : sailing_plan(day)) {
        if (d.origin == origin && d.destination == destination) departures.push_back(d);
    }
    std::stable_sort(departures.begin(), departures.end(),
                     [](const Departure& a, const Departure& b) { return a.departure_minute < b.departure_minute; });

    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const Departure& d : departures) {
        // Absolute minutes since the epoch, so comparisons work across days: 10:00 with now at
        // 09:40 the same day is 20 ahead and gives DEP30.
        const long long starts = day.time_since_epoch().count() * 1440LL + d.departure_minute;
        const long long current = now.today.time_since_epoch().count() * 1440LL + now.minute;
        std::string status = "OK";
        if (starts <= current) {
            status = "DEP";
        } else if (starts - current <= 30) {
            status = "DEP30";
        } else {
            // Seeded FNV-1a over the date, voyage number and harbors, so the same seed and date
            // mark the same departures sold out; with sold_out_percent 12, hashes whose remainder
            // mod 100 is 0 to 11 get OVB. Only departures more than 30 minutes ahead can be sold
            // out.
            std::uint32_t hash = mix(2166136261u ^ scenario.seed, date);
            hash = mix(hash, d.voyage_number + d.origin + d.destination);
            if (static_cast<int>(hash % 100) < scenario.sold_out_percent) status = "OVB";
        }
        const std::string generated_time = clock_text(d.departure_minute);
        std::string departure_time = generated_time;
        std::string arrival_time = clock_text(d.departure_minute + d.duration_min);
        int duration = d.duration_min;
        std::string message = status_message(status);
        bool removed = false;
        // Overrides match on the generated HH:MM, so one that moves departure_time is still
        // matched by others at the old time. All matches apply in list order, later values
        // winning; removed stays set once any match sets it.
        for (const Override& change : scenario.overrides) {
            if (change.origin != origin || change.destination != destination || change.departure != generated_time ||
                resolve_date(change.date, now.today) != day) {
                continue;
            }
            removed = removed || change.removed;
            if (change.status) {
                status = *change.status;
                // A new status resets the message to its default, which a status_message in the
                // same override then replaces.
                message = status_message(status);
            }
            if (change.status_message) message = *change.status_message;
            if (change.departure_time) departure_time = *change.departure_time;
            if (change.arrival_time) arrival_time = *change.arrival_time;
            if (change.duration_min) duration = *change.duration_min;
        }
        if (removed) continue;
        nlohmann::ordered_json element;
        // Built from the generated voyage number and origin, so overridden times never change the
        // trip_id.
        element["trip_id"] = fmt::format("{}-{}-{}", date, d.voyage_number, d.origin);
        element["departure_harbor"] = d.origin;
        element["arrival_harbor"] = d.destination;
        element["date"] = date;
        element["departure_time"] = departure_time;
        element["arrival_time"] = arrival_time;
        element["duration_min"] = duration;
        element["vessel"] = d.vessel_code;
        element["vessel_name"] = d.vessel_name;
        element["voyage_number"] = d.voyage_number;
        element["status"] = status;
        element["status_message"] = message;
        out.push_back(std::move(element));
    }
    return out;
}

}  // namespace quellmar::sim
