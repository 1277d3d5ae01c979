// Desktop notices are not built for Windows yet: a tray balloon needs a
// window and icon of its own, toast notices a registered app identity.
// Callers get an honest "not delivered" and keep the watch for a later run.
#include "platform/desktop_notification.hpp"

namespace quellmar::platform {

NoticeDelivery send_desktop_notice(const DesktopNotice&, std::chrono::milliseconds) noexcept {
    return {false, "Desktop-Benachrichtigungen werden unter Windows noch nicht unterstützt."};
}

}  // namespace quellmar::platform
