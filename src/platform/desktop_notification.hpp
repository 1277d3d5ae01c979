// A short notice on the user's desktop, used when a watched ferry departure
// has become free. Delivery is best effort: it reports, it never throws.
#pragma once

#include <chrono>
#include <string>

namespace quellmar::platform {

struct DesktopNotice {
    std::string title;
    std::string body;
};

struct NoticeDelivery {
    bool delivered = false;
    std::string detail;  // German sentence on why it was not delivered; empty when delivered
};

inline constexpr std::chrono::milliseconds NOTICE_TIMEOUT{10'000};

// Hands the notice to the desktop's notification service and waits at most
// `timeout` for its answer. Only an accepted notice counts as delivered.
// Under Linux the service is reached over the session bus named by
// DBUS_SESSION_BUS_ADDRESS; without that variable nothing is delivered.
NoticeDelivery send_desktop_notice(const DesktopNotice& notice,
                                   std::chrono::milliseconds timeout = NOTICE_TIMEOUT) noexcept;

}  // namespace quellmar::platform
