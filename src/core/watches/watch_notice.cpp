// Wording of the notice for a free watched departure. The status falls back
// from the stored text to the label of its code, so a notice never ends in
// an empty status.
#include "core/watches/watch_notice.hpp"

#include "core/vocabulary/clock_values.hpp"
#include "core/vocabulary/harbors.hpp"
#include "core/vocabulary/status_labels.hpp"
#include "frame/iso_time.hpp"
#include "frame/utf8.hpp"

#include <fmt/format.h>

#include <string>

namespace quellmar::core {
namespace {

std::string harbor_text(std::string_view code) {
    const std::string trimmed = frame::trim_unicode(code);
    if (const auto name = harbor_name(trimmed)) return std::string(*name);
    return trimmed;
}

std::string day_text(std::string_view travel_date) {
    const std::string trimmed = frame::trim_unicode(travel_date);
    const auto date = frame::parse_iso_date(trimmed);
    if (!date) return trimmed;
    return fmt::format("{:02}.{:02}.{:04}", date->day, date->month, date->year);
}

std::string status_text(std::string_view status_code, std::string_view status) {
    std::string text = frame::trim_unicode(status);
    if (text.empty()) text = frame::trim_unicode(display_status(status_code));
    if (text.empty()) text = "Ohne Angabe";
    return text;
}

// "8:15 Uhr"; a stored value that is no clock is shown as it is, without "Uhr".
std::string clock_text(std::string_view departure_time) {
    const std::string trimmed = frame::trim_unicode(departure_time);
    if (!clock_parts(trimmed)) return trimmed;
    return display_clock(trimmed) + " Uhr";
}

}  // namespace

platform::DesktopNotice watch_notice(const WatchNoticeFields& watch) {
    return {std::string(WATCH_NOTICE_TITLE),
            frame::sanitize_utf8(fmt::format("{} → {} am {} um {}: {}", harbor_text(watch.origin),
                                             harbor_text(watch.destination), day_text(watch.travel_date),
                                             clock_text(watch.departure_time),
                                             status_text(watch.status_code, watch.status)))};
}

}  // namespace quellmar::core
