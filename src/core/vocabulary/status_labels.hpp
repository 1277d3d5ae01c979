// The operator's status codes of a departure and the German words shown for
// them, plus the one stored change summary that reads better spelled out.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quellmar::core {

struct StatusLabel {
    std::string_view code;
    std::string_view label;
};

inline constexpr std::array<StatusLabel, 4> STATUS_LABELS{{
    {"OK", "frei"},
    {"DEP", "Abgefahren"},
    {"DEP30", "ausgebucht"},
    {"OVB", "ausgebucht"},
}};

// The booking list's short labels: note the lower-case "abgefahren".
inline constexpr std::array<StatusLabel, 4> COMPACT_STATUS_LABELS{{
    {"OK", "frei"},
    {"DEP30", "ausgebucht"},
    {"OVB", "ausgebucht"},
    {"DEP", "abgefahren"},
}};

inline constexpr std::string_view STORED_CHANGE_SUMMARY = "Geändert: Buchbarkeit, Meldung";
inline constexpr std::string_view DISPLAYED_CHANGE_SUMMARY =
    "Kfz-Buchbarkeit und zugehörige Anbieter-Meldung haben sich seit dem vorherigen Abruf "
    "geändert.";

// Trimmed and upper-cased for the lookup; an unknown value comes back as given.
std::string display_status(std::string_view value);

// Exact lookup of the code; otherwise the operator's own status text.
std::string compact_booking_status(std::string_view status_code, std::string_view status = {});

std::string display_change_summary(std::string_view value);

}  // namespace quellmar::core
