// Booking list shapes: a trips array with a return crossing, a trips object
// with a nested detail object, a crossing at booking level with German dates
// and names, a deeply nested crossing inheriting its number, and a past trip.
#include "bookings.hpp"

#include <fmt/core.h>

#include "timetable.hpp"

namespace quellmar::sim {

namespace {

using nlohmann::ordered_json;

// The n-th generated departure of a direction on a day, as minute of the day.
int nth_departure(std::chrono::sys_days day, const char* origin, const char* destination, std::size_t n) {
    // Collects the departure minutes of the wanted direction, sorts them and picks the n-th. An n
    // past the end clamps to the last departure, so n = 5 with three departures returns the third.
    // With no departure in that direction, size() - 1 wraps around and at() throws
    // std::out_of_range.
    std::vector<int> minutes;
    for (const Departure& d : sailing_plan(day)) {
        if (d.origin == origin && d.destination == destination) minutes.push_back(d.departure_minute);
    }
    std::sort(minutes.begin(), minutes.end());
    return minutes.at(std::min(n, minutes.size() - 1));
}

// The short form pads day and month to two digits and keeps the last two year digits. The long
// form has no padding and the full year. For example, day 5 of month 3 gives "05.03." plus two
// digits, or "5.3." plus four.
std::string german_date(std::chrono::sys_days day, bool short_year) {
    const std::chrono::year_month_day date{day};
    const int year = static_cast<int>(date.year());
    return short_year ? fmt::format("{:02}.{:02}.{:02}", static_cast<unsigned>(date.day()),
                                    static_cast<unsigned>(date.month()), year % 100)
                      : fmt::format("{}.{}.{}", static_cast<unsigned>(date.day()),
                                    static_cast<unsigned>(date.month()), year);
}

// "9:16" style: no leading zero and one minute late, as the portal shows some times.
std::string loose_clock(int minute) {
    // The minute is added before the split, so it carries into the hour and wraps past midnight.
    // Minute 555 gives "9:16" and minute 1439 gives "0:00".
    const int late = minute + 1;
    return fmt::format("{}:{:02}", late / 60 % 24, late % 60);
}

}  // namespace

// Booking numbers are the prefix plus a running suffix, so client number "123" yields
// "WDR123-0001" through "WDR123-0005". Each of the five bookings spells its number key
// differently.
ordered_json demo_booking_list(const Scenario& scenario, const Account& account) {
    const auto today = scenario.clock().today;
    const std::string prefix = "WDR" + account.client_number;
    ordered_json list = ordered_json::array();

    // Outward and return crossing in a trips array, harbors as codes.
    {
        const auto out_day = today + std::chrono::days{3};
        const auto back_day = today + std::chrono::days{7};
        // Takes the second departure out and the sixth back, both clamped by nth_departure when
        // the day has fewer.
        const int out_minute = nth_departure(out_day, "DEDAG", "DEWYK", 1);
        const int back_minute = nth_departure(back_day, "DEWYK", "DEDAG", 5);
        ordered_json booking;
        booking["bookingNumber"] = prefix + "-0001";
        booking["created"] = iso_date(today - std::chrono::days{12});
        booking["trips"] = ordered_json::array();
        // The date field builds its time with clock_text, while departure_time comes from
        // loose_clock on the same minute. The two times in this trip therefore differ in form and
        // by one minute.
        booking["trips"].push_back({{"date", iso_date(out_day) + "T" + clock_text(out_minute) + ":00"},
                                    {"departure_harbor", "DEDAG"},
                                    {"arrival_harbor", "DEWYK"},
                                    {"departure_time", loose_clock(out_minute)},
                                    {"tickets", ordered_json::array({{{"ticket_type", "ERW"}, {"quantity", 2}}})}});
        // The return trip uses clock_text for departure_time, so only the outward trip has the
        // loose form.
        booking["trips"].push_back({{"date", iso_date(back_day) + "T" + clock_text(back_minute) + ":00"},
                                    {"departure_harbor", "DEWYK"},
                                    {"arrival_harbor", "DEDAG"},
                                    {"departure_time", clock_text(back_minute)},
                                    {"tickets", ordered_json::array({{{"ticket_type", "ERW"}, {"quantity", 2}}})}});
        list.push_back(std::move(booking));
    }
    // Trips as an object keyed "0", "1"; the return's details sit one level deeper.
    {
        const auto day = today + std::chrono::days{10};
        // Both directions fall on the same day, each taking its first departure.
        const int out_minute = nth_departure(day, "DESLQ", "DEHGE", 0);
        const int back_minute = nth_departure(day, "DEHGE", "DESLQ", 0);
        ordered_json booking;
        booking["booking_number"] = prefix + "-0002";
        // Keys "0" and "1" make trips a JSON object rather than an array. The first trip uses a
        // German date and harbor names. The second puts its fields one level down under details,
        // with other key names.
        booking["trips"]["0"] = {{"departureDate", german_date(day, false)},
                                 {"departureHarborName", "Schlüttsiel"},
                                 {"arrivalHarborName", "Hooge"},
                                 {"departureTime", clock_text(out_minute)},
                                 {"statusMessage", "Bestätigt"}};
        booking["trips"]["1"] = {{"details", {{"travel_date", iso_date(day)},
                                              {"from", "Hooge"},
                                              {"to", "Schlüttsiel"},
                                              {"time", clock_text(back_minute)}}}};
        list.push_back(std::move(booking));
    }
    // A single crossing at booking level: short German date, names with brackets.
    {
        const auto day = today + std::chrono::days{5};
        const int minute = nth_departure(day, "DEWYK", "DEIAM", 0);
        // Uses the two-digit year form and puts the trip fields directly on the booking, with no
        // trips member.
        list.push_back({{"bookingNo", prefix + "-0003"},
                        {"date", german_date(day, true)},
                        {"departure_harbor_name", "Wyk (Föhr)"},
                        {"arrival_harbor_name", "Wittdün (Amrum)"},
                        {"departure_time", clock_text(minute)},
                        {"state", "Bestätigt"}});
    }
    // The number on the booking, the crossing three levels down.
    {
        const auto day = today + std::chrono::days{14};
        const int minute = nth_departure(day, "DEDAG", "DEIAM", 0);
        // The number sits at the top while the crossing is at details.segments[0]. The passengers
        // array holds no trip data.
        list.push_back({{"booking_no", prefix + "-0004"},
                        {"passengers", ordered_json::array({{{"name", "Erwachsener"}}})},
                        {"details", {{"segments", ordered_json::array({{{"travelDate", iso_date(day)},
                                                                        {"departureHarbor", "DEDAG"},
                                                                        {"arrivalHarbor", "DEIAM"},
                                                                        {"start_time", clock_text(minute)}}})}}}});
    }
    // Already travelled.
    {
        // Twenty days before today, so the trip lies in the past.
        const auto day = today - std::chrono::days{20};
        const int minute = nth_departure(day, "DE72C", "DESLQ", 0);
        list.push_back({{"number", prefix + "-0005"},
                        {"travel_date", iso_date(day)},
                        {"origin", "DE72C"},
                        {"destination", "DESLQ"},
                        {"time", clock_text(minute)},
                        {"status", "Abgefahren"}});
    }
    return list;
}

ordered_json client_data_answer(const Scenario& scenario, const Account& account, const nlohmann::json& sections) {
    // An object in account.bookings replaces the whole answer, so neither client_number nor any
    // requested section is added.
    if (account.bookings.is_object()) return account.bookings;
    ordered_json answer;
    answer["client_number"] = account.client_number;
    // A section counts only when sections is an object and its member equals true. An absent
    // member or any other value leaves the section out of the answer.
    const auto wanted = [&sections](const char* name) {
        return sections.is_object() && sections.contains(name) && sections[name] == true;
    };
    if (wanted("address")) answer["address"] = {{"name", account.name}};
    if (wanted("vehicle_list")) answer["vehicle_list"] = ordered_json::array();
    if (wanted("booking_list")) {
        // The string "demo" generates the list, an array is sent as it stands, and anything else
        // yields an empty list.
        if (account.bookings == "demo") {
            answer["booking_list"] = demo_booking_list(scenario, account);
        } else if (account.bookings.is_array()) {
            answer["booking_list"] = account.bookings;
        } else {
            answer["booking_list"] = ordered_json::array();
        }
    }
    // These two sections are always answered with empty arrays when requested.
    if (wanted("employee_discount_list")) answer["employee_discount_list"] = ordered_json::array();
    if (wanted("multicard_list")) answer["multicard_list"] = ordered_json::array();
    return answer;
}

}  // namespace quellmar::sim
