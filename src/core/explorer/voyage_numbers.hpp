// Checks of the operator's voyage numbers: which route family a number
// belongs to, where a family's numbering has gaps, and whether a voyage with
// an intermediate stop has its remaining leg under the next number.
#pragma once

#include "core/database/database_files.hpp"
#include "frame/iso_time.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar::core {

inline constexpr std::string_view OTHER_SEQUENCE_FAMILY = "andere / besondere Nummernfolge";
inline constexpr std::string_view OTHER_PROVIDER_FAMILY = "andere Anbieterkennung";
inline constexpr std::string_view UNREMARKABLE_SEQUENCE = "fortlaufend / kein Zwischenhalt";

struct VoyageNumberInfo {
    std::string digits;                    // "" for a number that is not numeric
    std::optional<std::int64_t> numeric;   // none for a number that is not numeric
    std::string family_code;               // the first two digits, or ""
    std::string family;
    std::optional<std::int64_t> sequence;  // written as "" when none

    bool operator==(const VoyageNumberInfo&) const = default;
};

struct VoyageSummary {
    std::string voyage_number;
    std::string family_code;
    std::string family;
    std::optional<std::int64_t> sequence;  // written as "" when none
    std::int64_t sailing_count = 0;
    std::int64_t connection_count = 0;
    std::string first_day;
    std::string last_day;
    std::string connections;
    std::string continuation_number;
    std::optional<bool> continuation_ok;
    std::string sequence_check;

    bool operator==(const VoyageSummary&) const = default;
};

// Stored numbers come from the gateway: two far apart (F30 and F30000000000) would
// otherwise ask for billions of written numbers.
inline constexpr std::size_t MAX_LISTED_MISSING_NUMBERS = 10'000;

struct VoyageFamilyAudit {
    std::string family_code;
    std::string family;
    std::string first;
    std::string last;
    std::int64_t numbers = 0;
    std::vector<std::string> missing;  // at most MAX_LISTED_MISSING_NUMBERS, the smallest first
    bool complete = true;
    std::int64_t missing_count = 0;  // every absent value, also those beyond the listed ones

    bool operator==(const VoyageFamilyAudit&) const = default;
};

struct VoyageConnection {
    std::string origin;
    std::string destination;
    std::int64_t sailing_count = 0;
    std::string first_day;
    std::string last_day;
    std::string first_departure;
    std::string last_departure;

    bool operator==(const VoyageConnection&) const = default;
};

nlohmann::ordered_json to_json(const VoyageNumberInfo& info);
nlohmann::ordered_json to_json(const VoyageSummary& summary);
nlohmann::ordered_json to_json(const VoyageFamilyAudit& audit);
nlohmann::ordered_json to_json(const VoyageConnection& connection);

// Numeric means: trimmed and upper-cased, an optional "F" and one or more
// ASCII digits whose value fits into 64 bits.
VoyageNumberInfo voyage_number_info(std::string_view voyage_number);

// "F" and the value, left-padded with zeros to the width.
std::string written_voyage_number(std::int64_t value, std::size_t width);

// One record per stored voyage number (travel days from from_day on), in
// numeric order, numbers that are not numeric last.
std::vector<VoyageSummary> voyage_number_summaries(const std::optional<frame::Date>& from_day = std::nullopt,
                                                   const std::filesystem::path& db = explorer_db_path());

// One record per family code, in code order.
std::vector<VoyageFamilyAudit> voyage_number_audit(const std::optional<frame::Date>& from_day = std::nullopt,
                                                   const std::filesystem::path& db = explorer_db_path());

// The directed routes sailed under exactly this number, by origin and
// destination. Departure clocks are compared as stored text.
std::vector<VoyageConnection> voyage_number_connections(std::string_view voyage_number,
                                                        const std::optional<frame::Date>& from_day = std::nullopt,
                                                        const std::filesystem::path& db = explorer_db_path());

}  // namespace quellmar::core
