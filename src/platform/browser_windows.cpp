// Opens an address with the user's default browser through the shell.
#include "platform/browser.hpp"

#include "platform/wide_text.hpp"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <system_error>

namespace quellmar::platform {

bool open_in_browser(const std::string& url) {
    std::wstring wide_url;
    try {
        wide_url = to_wide(url);
    } catch (const std::system_error&) {
        return false;
    }
    // ShellExecuteW reports success with a value above 32.
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", wide_url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<std::intptr_t>(result) > 32;
}

}  // namespace quellmar::platform
