// The request journal: one JSON line per received request, so client tests can
// check what arrived on the wire. Passwords never reach the file.
#pragma once

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quellmar::sim {

class Journal {
public:
    explicit Journal(const std::optional<std::filesystem::path>& path);
    void record(const nlohmann::ordered_json& entry);

private:
    std::mutex mutex_;
    std::optional<std::ofstream> out_;
};

inline constexpr std::string_view PASSWORD_MASK = "***";

// The JSON text with the string value of every "password" member replaced by
// the mask; everything else stays byte for byte, escapes included.
std::string mask_passwords(std::string_view json_text);

}  // namespace quellmar::sim
