// Single-instance lock on Windows: a named mutex that is never owned or waited
// on. Its mere existence marks a running instance; it vanishes with the process.
#include "platform/single_instance_lock.hpp"

#include "platform/wide_text.hpp"

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace quellmar::platform {
namespace {

constexpr DWORD ALREADY_EXISTS = 183;  // ERROR_ALREADY_EXISTS

// Handles are never closed: the mutex must last as long as the process.
std::mutex held_mutex;
std::vector<HANDLE> held_handles;

}  // namespace

std::optional<long> acquire_instance_lock(std::string_view name, const std::filesystem::path&) {
    const std::wstring wide_name = to_wide(name);
    HANDLE handle = CreateMutexW(nullptr, FALSE, wide_name.c_str());
    // GetLastError right after the call: 183 also comes with a valid handle.
    const DWORD last_error = GetLastError();
    if (handle == nullptr || last_error == ALREADY_EXISTS) {
        if (handle != nullptr) CloseHandle(handle);
        return std::nullopt;
    }
    const std::lock_guard guard(held_mutex);
    held_handles.push_back(handle);
    return static_cast<long>(reinterpret_cast<std::intptr_t>(handle));
}

}  // namespace quellmar::platform
