// The PowerShell script that shows a desktop notice as a Windows toast through
// the built-in Windows.UI.Notifications (no extra module). Kept apart from the
// Windows file so its quoting is tested on every system.
#pragma once

#include <string>
#include <string_view>

#include "platform/desktop_notification.hpp"

namespace quellmar::platform {

// Toasts need an application identity Windows knows; PowerShell's own is registered everywhere.
inline constexpr std::string_view TOAST_APP_ID =
    "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\WindowsPowerShell\\v1.0\\powershell.exe";

// A PowerShell single-quoted literal: every quote character PowerShell accepts
// as a single quote (also the typographic ones) is doubled.
std::string powershell_literal(std::string_view text);

std::string toast_script(const DesktopNotice& notice);

}  // namespace quellmar::platform
