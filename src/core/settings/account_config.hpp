// The user's settings: which credential targets hold the two operator
// accounts, how far back booked journeys stay visible, the check interval
// and the two display modes. They live in faehre_config.json in the data root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quellmar::core {

inline constexpr std::string_view CONFIG_FILE_NAME = "faehre_config.json";

inline constexpr std::string_view DEFAULT_SCHEDULE_CREDENTIAL_TARGET = "Quellmar-Fahrplankonto";
inline constexpr std::string_view DEFAULT_BOOKING_CREDENTIAL_TARGET = "Quellmar-Persoenliches-Konto";
inline constexpr std::int64_t DEFAULT_BOOKING_HISTORY_DAYS = 7;
inline constexpr std::int64_t DEFAULT_WATCH_INTERVAL_MINUTES = 1440;
inline constexpr std::int64_t MAX_BOOKING_HISTORY_DAYS = 3650;

// An immutable snapshot of the settings: it never follows later changes of
// the file. Copying or assigning a whole record is fine; single fields
// cannot be changed.
class AccountConfig {
public:
    AccountConfig(std::string schedule_credential_target, std::string booking_credential_target,
                  std::int64_t booking_history_days = DEFAULT_BOOKING_HISTORY_DAYS,
                  std::int64_t watch_interval_minutes = DEFAULT_WATCH_INTERVAL_MINUTES, bool expert_mode = false,
                  bool for_me_mode = false);

    const std::string& schedule_credential_target() const noexcept { return schedule_credential_target_; }
    const std::string& booking_credential_target() const noexcept { return booking_credential_target_; }
    std::int64_t booking_history_days() const noexcept { return booking_history_days_; }
    std::int64_t watch_interval_minutes() const noexcept { return watch_interval_minutes_; }
    bool expert_mode() const noexcept { return expert_mode_; }
    bool for_me_mode() const noexcept { return for_me_mode_; }

    // Throws ValidationError with the message of the first rule broken.
    void validate() const;

    bool operator==(const AccountConfig&) const = default;

private:
    std::string schedule_credential_target_;
    std::string booking_credential_target_;
    std::int64_t booking_history_days_;
    std::int64_t watch_interval_minutes_;
    bool expert_mode_;
    bool for_me_mode_;
};

// The content of a newly created settings file.
AccountConfig default_config();  // DEFAULT_CONFIG

// The data root joined with CONFIG_FILE_NAME, read anew at every call.
std::filesystem::path config_path();  // CONFIG_PATH

// The file as save_config writes it: six keys in fixed order, two-space
// indent, the platform's line ends, non-ASCII characters as themselves.
std::string config_file_text(const AccountConfig& config);

// Reads the file anew (creating it with the defaults when missing) and
// validates the record. Failures leave an existing file untouched.
AccountConfig load_config(const std::filesystem::path& path = config_path());

// Validates, then replaces the whole file through a temporary file in the
// same folder, so a concurrent load sees either the old or the new content.
void save_config(const AccountConfig& config, const std::filesystem::path& path = config_path());

}  // namespace quellmar::core
