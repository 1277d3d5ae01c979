/*
 * Builds the PowerShell text that shows a toast. powershell_literal turns each text into a
 * single-quoted literal. toast_script hands those literals to SecurityElement.Escape, so
 * PowerShell escapes them for XML before they are joined into the toast document and shown under
 * TOAST_APP_ID.
 */
#include "platform/toast_script.hpp"

#include <array>

namespace quellmar::platform {
namespace {

// ' and U+2018, U+2019, U+201A, U+201B in UTF-8: each ends a single-quoted PowerShell string.
constexpr std::array<std::string_view, 5> SINGLE_QUOTES{"'", "\u2018", "\u2019", "\u201A", "\u201B"};

}  // namespace

std::string powershell_literal(std::string_view text) {
    std::string literal = "'";
    while (!text.empty()) {
        bool quote = false;
        // All the marks are tried at each position before a plain byte is copied, so a multi-byte
        // typographic quote is doubled whole, not split. For example, it’s becomes 'it’’s'.
        for (const std::string_view mark : SINGLE_QUOTES) {
            if (text.starts_with(mark)) {
                literal.append(mark).append(mark);
                text.remove_prefix(mark.size());
                quote = true;
                break;
            }
        }
        if (!quote) {
            // Every other byte, including the parts of other UTF-8 characters, is copied
            // unchanged, one at a time.
            literal += text.front();
            text.remove_prefix(1);
        }
    }
    return literal + "'";
}

// The Stop preference turns the first failure into an ending error. The two bracketed type names
// make the WinRT types known before they are used.
std::string toast_script(const DesktopNotice& notice) {
    // The texts go into the toast's XML escaped by .NET, never by string pasting.
    return "$ErrorActionPreference='Stop';"
           "[Windows.UI.Notifications.ToastNotificationManager,Windows.UI.Notifications,ContentType=WindowsRuntime]|Out-Null;"
           "[Windows.Data.Xml.Dom.XmlDocument,Windows.Data.Xml.Dom.XmlDocument,ContentType=WindowsRuntime]|Out-Null;"
           "$t=[Security.SecurityElement]::Escape(" + powershell_literal(notice.title) + ");"
           "$b=[Security.SecurityElement]::Escape(" + powershell_literal(notice.body) + ");"
           "$x=New-Object Windows.Data.Xml.Dom.XmlDocument;"
           "$x.LoadXml('<toast><visual><binding template=\"ToastGeneric\"><text>'+$t+'</text><text>'+$b+'</text></binding></visual></toast>');"
           "[Windows.UI.Notifications.ToastNotificationManager]::CreateToastNotifier(" +
           powershell_literal(TOAST_APP_ID) + ").Show([Windows.UI.Notifications.ToastNotification]::new($x))";
}

}  // namespace quellmar::platform
