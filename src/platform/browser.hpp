// Opens an address with the system's default handler (xdg-open here,
// ShellExecuteW on Windows). Gives false when nothing could be started.
#pragma once

#include <string>

namespace quellmar::platform {

bool open_in_browser(const std::string& url);

}  // namespace quellmar::platform
