// What every fuzz target shares: a throwaway data root set up once per
// process, and an outside world that fails fast (no gateway, no keyring)
// so no input can reach past the loopback interface.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace quellmar::fuzz {

// A fresh folder below the system's temporary folder, removed at exit.
inline const std::filesystem::path& scratch_root() {
    static const std::filesystem::path root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "quellmar-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch_root(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return root;
}

// Points the data root at the scratch folder and every outside service at
// an address that refuses at once: port 9 on loopback for the gateway and
// the update check, a missing socket for the session bus.
inline void isolate_process() {
    const std::filesystem::path root = scratch_root();
    ::setenv("QUELLMAR_DATA_ROOT", root.c_str(), 1);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root / "no-bus").string()).c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("QUELLMAR_GATEWAY_URL", "https://127.0.0.1:9", 1);
    ::setenv("QUELLMAR_PORTAL_ORIGIN", "https://127.0.0.1:9", 1);
    ::setenv("QUELLMAR_UPDATE_INFO_URL", "https://127.0.0.1:9/version.json", 1);
    ::setenv("QUELLMAR_UPDATE_DOWNLOAD_URL", "https://127.0.0.1:9/download", 1);
}

inline void write_file(const std::filesystem::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A broken invariant: abort so libFuzzer keeps the input.
[[noreturn]] inline void invariant_broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

#define QUELLMAR_FUZZ_CHECK(condition) \
    do {                               \
        if (!(condition)) ::quellmar::fuzz::invariant_broken(#condition); \
    } while (false)

}  // namespace quellmar::fuzz
