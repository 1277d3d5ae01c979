// Decoding and checking voyage numbers against the stored timetables. The
// analysis reads all stored sailings with a number once and does the rest in
// memory, so a year of timetables stays one query.
#include "core/explorer/voyage_numbers.hpp"

#include "core/database/connection.hpp"
#include "core/database/initialize.hpp"
#include "core/vocabulary/routes.hpp"
#include "frame/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

namespace quellmar::core {

namespace {

struct FamilyName {
    std::string_view code;
    std::string_view label;
};

// Known two-digit prefixes and their route labels; any other prefix is labelled
// OTHER_SEQUENCE_FAMILY by family_label.
constexpr std::array<FamilyName, 2> FAMILIES{{
    {"29", "Schlüttsiel – Hooge – Langeneß"},
    {"30", "Dagebüll – Wyk – Wittdün"},
}};

// A linear search over the fixed table; the first matching code decides.
std::string_view family_label(std::string_view family_code) {
    for (const FamilyName& family : FAMILIES) {
        if (family.code == family_code) return family.label;
    }
    return OTHER_SEQUENCE_FAMILY;
}

// ASCII digits only; none when empty, not digits or beyond 64 bits.
std::optional<std::int64_t> digits_value(std::string_view digits) {
    // The empty string is rejected explicitly, since the loop would otherwise return 0 for it.
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Checking before multiplying keeps value * 10 + digit from exceeding the int64 maximum; a
        // longer digit string returns nullopt instead of wrapping.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// For "2905" this gives "05"; inputs shorter than two digits give an empty view.
std::string_view after_first_two(std::string_view digits) { return digits.substr(std::min<std::size_t>(2, digits.size())); }

// Departure time is selected for ordering but is not kept in a leg.
struct SailingLeg {
    std::string travel_date;
    std::string origin;
    std::string destination;
};

struct VoyageGroup {
    std::string voyage_number;
    std::vector<SailingLeg> legs;  // in read order
};

// The separator is placed before a part only once joined already holds text; an empty list yields
// an empty string.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string joined;
    for (const std::string& part : parts) {
        if (!joined.empty()) joined += separator;
        joined += part;
    }
    return joined;
}

std::vector<VoyageGroup> read_voyage_groups(const std::optional<frame::Date>& from_day,
                                            const std::filesystem::path& db) {
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    Statement statement = connection.prepare(
        "SELECT voyage_number, travel_date, departure_time, origin, destination FROM sailings "
        "WHERE voyage_number <> '' AND (?1 = '' OR travel_date >= ?1) "
        "ORDER BY travel_date, departure_time, origin, destination");
    // An absent from_day binds the empty string, so "?1 = ''" holds and no day filter applies;
    // otherwise days are compared as ISO text.
    statement.bind_all(from_day ? frame::format_iso_date(*from_day) : std::string());
    std::vector<VoyageGroup> groups;
    // The index maps each voyage number to its position in groups. Groups are created in
    // first-seen order, which follows the query's ordering, so a group's position reflects its
    // earliest sailing.
    std::unordered_map<std::string, std::size_t> index;
    while (statement.step()) {
        std::string number = statement.text(0);
        // try_emplace returns the existing position for a repeated number, so each number gets
        // exactly one group and the moved string is only consumed on insertion.
        auto [found, inserted] = index.try_emplace(number, groups.size());
        if (inserted) groups.push_back(VoyageGroup{std::move(number), {}});
        groups[found->second].legs.push_back(SailingLeg{statement.text(1), statement.text(3), statement.text(4)});
    }
    return groups;
}

// The next smaller value of the same family, keyed by value alone: numbers of
// two families with equal values share one entry, the family seen later
// winning.
std::unordered_map<std::int64_t, std::optional<std::int64_t>> predecessors(
    const std::vector<VoyageNumberInfo>& infos) {
    // family_order records each family's first appearance; walking families in that order makes
    // the later family's write win when two families share a value.
    std::vector<std::string> family_order;
    std::map<std::string, std::set<std::int64_t>> values;
    for (const VoyageNumberInfo& info : infos) {
        if (!info.numeric) continue;
        auto [entry, inserted] = values.try_emplace(info.family_code);
        if (inserted) family_order.push_back(info.family_code);
        entry->second.insert(*info.numeric);
    }
    std::unordered_map<std::int64_t, std::optional<std::int64_t>> table;
    for (const std::string& family_code : family_order) {
        std::optional<std::int64_t> previous;
        // Sets iterate ascending, so each value gets the one before it and the smallest gets none;
        // for values {2901, 2903, 2904}, 2901 maps to none, 2903 to 2901 and 2904 to 2903.
        for (const std::int64_t value : values[family_code]) {
            table[value] = previous;
            previous = value;
        }
    }
    return table;
}

// ok stays empty when no intermediate stop was found, is true when the next number covers the
// remaining leg and false when it does not.
struct Continuation {
    std::string text;
    std::optional<bool> ok;
};

// A voyage with an intermediate stop shows as two legs from one harbor on
// one day; its remaining leg, between the two destinations, should sail
// under the next number that day.
Continuation intermediate_stop(const VoyageGroup& group, const std::vector<std::string>& days,
                               const std::string& next_number, const VoyageGroup* next_group) {
    // An empty next number (non-numeric or at the int64 maximum) means no check.
    if (next_number.empty()) return {};
    // Days are taken in ascending order, and legs are grouped by origin on each day. The first
    // origin with two or more distinct destinations marks the split; e.g. legs A→B and A→C on one
    // day make B and C the stops.
    for (const std::string& day : days) {
        std::vector<std::pair<std::string, std::set<std::string>>> by_origin;
        for (const SailingLeg& leg : group.legs) {
            if (leg.travel_date != day) continue;
            auto entry = std::ranges::find(by_origin, leg.origin, &std::pair<std::string, std::set<std::string>>::first);
            if (entry == by_origin.end()) {
                by_origin.emplace_back(leg.origin, std::set<std::string>{});
                entry = std::prev(by_origin.end());
            }
            entry->second.insert(leg.destination);
        }
        const auto split = std::ranges::find_if(by_origin, [](const auto& entry) { return entry.second.size() >= 2; });
        if (split == by_origin.end()) continue;

        const std::set<std::string>& stops = split->second;
        if (next_group != nullptr) {
            for (const SailingLeg& leg : next_group->legs) {
                // The next number's leg must sail that same day between the two stops, in either
                // direction, and may not start and end at the same harbor.
                if (leg.travel_date == day && leg.origin != leg.destination && stops.contains(leg.origin) &&
                    stops.contains(leg.destination)) {
                    return {"Zwischenhalt vollständig: " + next_number + " " + route_label(leg.origin, leg.destination),
                            true};
                }
            }
        }
        // The earliest day with a split decides alone: finding no matching leg there reports
        // failure without looking at later days.
        return {"Zwischenhalt erkannt; erwartete Folgefahrt " + next_number + " fehlt", false};
    }
    return {};
}

std::string gap_text(const VoyageNumberInfo& info,
                     const std::unordered_map<std::int64_t, std::optional<std::int64_t>>& predecessor_of) {
    // Non-numeric numbers and the smallest value of a family yield no gap text.
    if (!info.numeric) return {};
    const auto found = predecessor_of.find(*info.numeric);
    if (found == predecessor_of.end() || !found->second) return {};
    const std::int64_t value = *info.numeric;
    const std::int64_t previous = *found->second;
    if (previous >= value - 1) return {};
    const std::size_t width = info.digits.size();
    // Width comes from the number's own digits. With value 2905 and predecessor 2902 the text
    // reads "Lücke davor: F2903 bis F2904"; with predecessor 2903 it names F2904 alone.
    std::string text = "Lücke davor: " + written_voyage_number(previous + 1, width);
    if (value - 1 != previous + 1) text += " bis " + written_voyage_number(value - 1, width);
    return text;
}

}  // namespace

nlohmann::ordered_json to_json(const VoyageNumberInfo& info) {
    nlohmann::ordered_json json;
    json["digits"] = info.digits;
    // An absent numeric becomes null, while an absent sequence below becomes an empty string.
    json["numeric"] = info.numeric ? nlohmann::ordered_json(*info.numeric) : nlohmann::ordered_json(nullptr);
    json["family_code"] = info.family_code;
    json["family"] = info.family;
    json["sequence"] = info.sequence ? nlohmann::ordered_json(*info.sequence) : nlohmann::ordered_json("");
    return json;
}

nlohmann::ordered_json to_json(const VoyageSummary& summary) {
    nlohmann::ordered_json json;
    json["voyage_number"] = summary.voyage_number;
    json["family_code"] = summary.family_code;
    json["family"] = summary.family;
    json["sequence"] = summary.sequence ? nlohmann::ordered_json(*summary.sequence) : nlohmann::ordered_json("");
    json["sailing_count"] = summary.sailing_count;
    json["connection_count"] = summary.connection_count;
    json["first_day"] = summary.first_day;
    json["last_day"] = summary.last_day;
    json["connections"] = summary.connections;
    json["continuation_number"] = summary.continuation_number;
    json["continuation_ok"] =
        summary.continuation_ok ? nlohmann::ordered_json(*summary.continuation_ok) : nlohmann::ordered_json(nullptr);
    json["sequence_check"] = summary.sequence_check;
    return json;
}

nlohmann::ordered_json to_json(const VoyageFamilyAudit& audit) {
    nlohmann::ordered_json json;
    json["family_code"] = audit.family_code;
    json["family"] = audit.family;
    json["first"] = audit.first;
    json["last"] = audit.last;
    json["numbers"] = audit.numbers;
    json["missing"] = audit.missing;
    json["complete"] = audit.complete;
    json["missing_count"] = audit.missing_count;
    return json;
}

nlohmann::ordered_json to_json(const VoyageConnection& connection) {
    nlohmann::ordered_json json;
    json["origin"] = connection.origin;
    json["destination"] = connection.destination;
    json["sailing_count"] = connection.sailing_count;
    json["first_day"] = connection.first_day;
    json["last_day"] = connection.last_day;
    json["first_departure"] = connection.first_departure;
    json["last_departure"] = connection.last_departure;
    return json;
}

VoyageNumberInfo voyage_number_info(std::string_view voyage_number) {
    // The text is trimmed, ASCII letters are uppercased and one leading F is dropped. " f2905 "
    // becomes digits "2905", numeric 2905, family code "29" and sequence 5; anything left that is
    // not all digits gets OTHER_PROVIDER_FAMILY with empty digits and code.
    std::string text = frame::trim_unicode(voyage_number);
    std::ranges::transform(text, text.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    std::string_view digits = text;
    if (digits.starts_with('F')) digits.remove_prefix(1);
    const std::optional<std::int64_t> value = digits_value(digits);
    if (!value) return VoyageNumberInfo{"", std::nullopt, "", std::string(OTHER_PROVIDER_FAMILY), std::nullopt};

    VoyageNumberInfo info;
    info.digits = std::string(digits);
    info.numeric = value;
    info.family_code = std::string(digits.substr(0, 2));
    info.family = std::string(family_label(info.family_code));
    // With two digits or fewer the whole value is the sequence, e.g. "29" gives sequence 29;
    // substr above also makes a one-digit number its own family code.
    info.sequence = digits.size() <= 2 ? value : digits_value(after_first_two(digits));
    return info;
}

std::string written_voyage_number(std::int64_t value, std::size_t width) {
    // The value is zero-padded to width after an F, e.g. (5, 4) gives "F0005"; wider values are
    // not cut, so (12345, 4) gives "F12345".
    return fmt::format("F{:0{}d}", value, width);
}

std::vector<VoyageSummary> voyage_number_summaries(const std::optional<frame::Date>& from_day,
                                                   const std::filesystem::path& db) {
    const std::vector<VoyageGroup> groups = read_voyage_groups(from_day, db);
    // Keys are views into the strings held by groups, which stays unchanged for the rest of this
    // function; infos is parallel to groups by index.
    std::unordered_map<std::string_view, const VoyageGroup*> by_number;
    std::vector<VoyageNumberInfo> infos;
    infos.reserve(groups.size());
    for (const VoyageGroup& group : groups) {
        by_number.emplace(group.voyage_number, &group);
        infos.push_back(voyage_number_info(group.voyage_number));
    }
    const auto predecessor_of = predecessors(infos);

    std::vector<VoyageSummary> summaries;
    summaries.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const VoyageGroup& group = groups[i];
        const VoyageNumberInfo& info = infos[i];

        // The sets drop repeated routes and days; connection_count is the number of distinct
        // origin–destination pairs, and the labels are sorted as text after route_label.
        std::set<std::pair<std::string, std::string>> routes;
        std::set<std::string> day_set;
        for (const SailingLeg& leg : group.legs) {
            routes.emplace(leg.origin, leg.destination);
            day_set.insert(leg.travel_date);
        }
        std::vector<std::string> labels;
        for (const auto& [origin, destination] : routes) labels.push_back(route_label(origin, destination));
        std::ranges::sort(labels);
        const std::vector<std::string> days(day_set.begin(), day_set.end());

        std::string next_number;
        // The next number is written in the same width with an F prefix, e.g. "2905" gives
        // "F2906", so by_number finds it only when the stored number has exactly that text. It is
        // skipped at the int64 maximum so +1 cannot overflow.
        if (info.numeric && *info.numeric < std::numeric_limits<std::int64_t>::max()) {
            next_number = written_voyage_number(*info.numeric + 1, info.digits.size());
        }
        const auto next_group = by_number.find(next_number);
        const Continuation continuation =
            intermediate_stop(group, days, next_number, next_group == by_number.end() ? nullptr : next_group->second);

        std::vector<std::string> checks;
        if (std::string gap = gap_text(info, predecessor_of); !gap.empty()) checks.push_back(std::move(gap));
        if (!continuation.text.empty()) checks.push_back(continuation.text);

        VoyageSummary summary;
        summary.voyage_number = group.voyage_number;
        summary.family_code = info.family_code;
        summary.family = info.family;
        summary.sequence = info.sequence;
        summary.sailing_count = static_cast<std::int64_t>(group.legs.size());
        summary.connection_count = static_cast<std::int64_t>(routes.size());
        // Every group gets a leg when it is created, so days is never empty here.
        summary.first_day = days.front();
        summary.last_day = days.back();
        summary.connections = join(labels, "; ");
        // A continuation number is reported only when an intermediate stop was detected.
        summary.continuation_number = continuation.text.empty() ? std::string() : next_number;
        summary.continuation_ok = continuation.ok;
        // Findings are joined with "; "; without any, UNREMARKABLE_SEQUENCE is used.
        summary.sequence_check = checks.empty() ? std::string(UNREMARKABLE_SEQUENCE) : join(checks, "; ");
        summaries.push_back(std::move(summary));
    }

    // keyed points into summaries, which is not resized afterwards. Numeric numbers sort first by
    // value, non-numeric ones after them, and ties fall back to the voyage text.
    std::vector<std::pair<std::optional<std::int64_t>, VoyageSummary*>> keyed;
    keyed.reserve(summaries.size());
    for (std::size_t i = 0; i < summaries.size(); ++i) keyed.emplace_back(infos[i].numeric, &summaries[i]);
    std::ranges::sort(keyed, [](const auto& a, const auto& b) {
        if (a.first.has_value() != b.first.has_value()) return a.first.has_value();
        if (a.first && *a.first != *b.first) return *a.first < *b.first;
        return a.second->voyage_number < b.second->voyage_number;
    });
    std::vector<VoyageSummary> sorted;
    sorted.reserve(summaries.size());
    for (const auto& [value, summary] : keyed) sorted.push_back(std::move(*summary));
    return sorted;
}

std::vector<VoyageFamilyAudit> voyage_number_audit(const std::optional<frame::Date>& from_day,
                                                   const std::filesystem::path& db) {
    std::map<std::string, std::pair<std::string, std::set<std::int64_t>>> families;
    // The info is rebuilt from each summary's voyage number; non-numeric numbers take no part, and
    // families come out ordered by family code as the map's keys.
    for (const VoyageSummary& summary : voyage_number_summaries(from_day, db)) {
        const VoyageNumberInfo info = voyage_number_info(summary.voyage_number);
        if (!info.numeric) continue;
        auto& [label, values] = families[info.family_code];
        label = info.family;
        values.insert(*info.numeric);
    }

    std::vector<VoyageFamilyAudit> audits;
    for (const auto& [family_code, family] : families) {
        const auto& [label, values] = family;
        const std::int64_t first = *values.begin();
        const std::int64_t last = *values.rbegin();
        // Width is the digit count of the family's largest value, e.g. 4 for a last value of 2912.
        const std::size_t width = std::to_string(last).size();
        VoyageFamilyAudit audit;
        audit.family_code = family_code;
        audit.family = label;
        audit.first = written_voyage_number(first, width);
        audit.last = written_voyage_number(last, width);
        audit.numbers = static_cast<std::int64_t>(values.size());
        // Values are non-negative, so the span fits an unsigned 64-bit count.
        const std::uint64_t span = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first) + 1;
        // Missing numbers are the span minus the distinct values present. For values {2901, 2902,
        // 2905}, span 5 leaves 2 missing.
        audit.missing_count = static_cast<std::int64_t>(span - values.size());
        auto present = values.begin();
        // The walk stops before last, which is always present, and lists at most
        // MAX_LISTED_MISSING_NUMBERS entries, while missing_count still counts every gap; the
        // example above lists F2903 and F2904.
        for (std::int64_t value = first; value < last && audit.missing.size() < MAX_LISTED_MISSING_NUMBERS; ++value) {
            if (present != values.end() && *present == value) {
                ++present;
            } else {
                audit.missing.push_back(written_voyage_number(value, width));
            }
        }
        audit.complete = audit.missing_count == 0;
        audits.push_back(std::move(audit));
    }
    return audits;
}

std::vector<VoyageConnection> voyage_number_connections(std::string_view voyage_number,
                                                        const std::optional<frame::Date>& from_day,
                                                        const std::filesystem::path& db) {
    ClosingConnection connection = connect_db(db);
    initialize_database(connection);
    // The voyage number matches the stored text exactly, without the normalization of
    // voyage_number_info. An empty ?2 disables the day filter, and departure times are the minimum
    // and maximum over all matching days, compared as text.
    Statement statement = connection.prepare(
        "SELECT origin, destination, COUNT(*), MIN(travel_date), MAX(travel_date), MIN(departure_time), "
        "MAX(departure_time) FROM sailings WHERE voyage_number = ?1 AND (?2 = '' OR travel_date >= ?2) "
        "GROUP BY origin, destination ORDER BY origin, destination");
    statement.bind_all(voyage_number, from_day ? frame::format_iso_date(*from_day) : std::string());
    std::vector<VoyageConnection> connections;
    while (statement.step()) {
        connections.push_back(VoyageConnection{statement.text(0), statement.text(1), statement.integer(2),
                                               statement.text(3), statement.text(4), statement.text(5),
                                               statement.text(6)});
    }
    return connections;
}

}  // namespace quellmar::core
