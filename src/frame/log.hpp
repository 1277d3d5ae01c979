// The program log: one UTF-8 text file below the data root, one flattened
// line per event, reset after a day without writes or at 1,000,000 bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace quellmar::frame {

inline constexpr std::uintmax_t MAX_BYTES = 1'000'000;
inline constexpr auto MAX_AGE = std::chrono::hours(24);

std::filesystem::path log_dir();   // LOG_DIR
std::filesystem::path log_path();  // LOG_PATH

// Removes NULs, joins the lines with single blanks and trims white space.
std::string flatten_log_message(std::string_view message);
// The whole line, line feed included, before the size cut.
std::string format_log_line(std::string_view timestamp, std::string_view level,
                            std::string_view component, std::string_view message);

void log(std::string_view message, std::string_view level = "INFO",
         std::string_view component = "Quellmar");
void log_exception(const std::exception& error, std::string_view component = "Quellmar");
void log_exception(std::exception_ptr error, std::string_view component = "Quellmar");
// Writes the start line and gives LOG_PATH.
std::filesystem::path ensure_log();

}  // namespace quellmar::frame
