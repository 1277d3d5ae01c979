// The operating system line on Windows. GetVersionEx lies to programs without
// a compatibility manifest, so the numbers come from RtlGetVersion.
#include "platform/os_description.hpp"

#include <windows.h>

namespace quellmar::platform {

std::string os_description() {
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const auto get_version =
        ntdll ? reinterpret_cast<RtlGetVersionFunction>(::GetProcAddress(ntdll, "RtlGetVersion")) : nullptr;
    if (!get_version || get_version(&info) != 0) return "Windows";
    return "Windows " + std::to_string(info.dwMajorVersion) + " " + std::to_string(info.dwMajorVersion) +
           "." + std::to_string(info.dwMinorVersion) + "." + std::to_string(info.dwBuildNumber);
}

}  // namespace quellmar::platform
