// The desktop notice for one watched departure that has become free: route,
// day, departure clock and new status in the words the interface uses.
#pragma once

#include "platform/desktop_notification.hpp"

#include <string_view>

namespace quellmar::core {

inline constexpr std::string_view WATCH_NOTICE_TITLE = "Fähre wieder frei";

// The fields of a watch the notice names, as stored (harbor codes, ISO day).
struct WatchNoticeFields {
    std::string_view travel_date;
    std::string_view origin;
    std::string_view destination;
    std::string_view departure_time;
    std::string_view status_code;
    std::string_view status;
};

// Title WATCH_NOTICE_TITLE, body like
// "Dagebüll → Wyk / Föhr am 15.07.2026 um 8:15 Uhr: frei".
// Unknown harbor codes, unreadable days and clocks are shown as stored.
platform::DesktopNotice watch_notice(const WatchNoticeFields& watch);

}  // namespace quellmar::core
