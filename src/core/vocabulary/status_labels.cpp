// Status labels. display_status is forgiving because codes also come from
// hand-edited task files; the booking list's codes are matched exactly.
#include "core/vocabulary/status_labels.hpp"

#include "core/vocabulary/code_text.hpp"
#include "frame/utf8.hpp"

namespace quellmar::core {

std::string display_status(std::string_view value) {
    const std::string key = upper_for_codes(frame::trim_unicode(value));
    for (const StatusLabel& entry : STATUS_LABELS) {
        if (entry.code == key) return std::string(entry.label);
    }
    return std::string(value);
}

std::string compact_booking_status(std::string_view status_code, std::string_view status) {
    for (const StatusLabel& entry : COMPACT_STATUS_LABELS) {
        if (entry.code == status_code) return std::string(entry.label);
    }
    return std::string(status);
}

std::string display_change_summary(std::string_view value) {
    if (value == STORED_CHANGE_SUMMARY) return std::string(DISPLAYED_CHANGE_SUMMARY);
    return std::string(value);
}

}  // namespace quellmar::core
