// Size and modification time of a file in one system call: the log asks for
// both before every line.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace quellmar::platform {

struct FileFacts {
    enum class State { present, missing, unreadable } state = State::missing;
    std::uintmax_t size = 0;
    std::chrono::system_clock::time_point modified;
};

FileFacts file_facts(const std::filesystem::path& path) noexcept;

}  // namespace quellmar::platform
