// The once-a-day look at the maker's version file and the gate that stops
// work once a newer version has been known for a week. Findings live in a
// small state file, so the gate never needs the network.
#pragma once

#include "frame/errors.hpp"
#include "frame/iso_time.hpp"
#include "platform/https_transport.hpp"

#include <nlohmann/json.hpp>

#include <compare>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quellmar::frame {

inline constexpr int UPDATE_GRACE_DAYS = 7;

std::filesystem::path update_state_path();  // UPDATE_STATE_PATH

// Versions as sequences of whole numbers, one per "."-separated piece made
// of the piece's decimal digits ("3rc1" is 31, "beta" is 0). Pieces of any
// length compare exactly; a sequence that is a prefix of the other is older.
std::strong_ordering compare_versions(std::string_view left, std::string_view right);

struct UpdateDecision {
    bool checked = false;
    bool newer_available = false;
    bool blocked = false;
    std::string latest_version;
    int remaining_days = UPDATE_GRACE_DAYS;
    std::string download_url;
    std::string message;
    std::string error;

    bool operator==(const UpdateDecision&) const = default;
};

// The fields as a key and value object in field order.
nlohmann::ordered_json to_json(const UpdateDecision& decision);

// Raised by the work gate; the message names the version and the download page.
class UpdateRequired : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "UpdateRequired"; }
};

// The state object; a missing or unreadable file, bad JSON or a value that
// is not an object all give an empty object.
nlohmann::ordered_json read_update_state(const std::filesystem::path& state_path);
// Two-space indent, UTF-8 as is, final line feed; written atomically, with
// its folder created. Fails with std::system_error.
void write_update_state(const std::filesystem::path& state_path, const nlohmann::ordered_json& state);

// The decision rule alone; `today` defaults to the current local date.
UpdateDecision decision_from_state(std::string_view current_version, const nlohmann::ordered_json& state,
                                   const std::optional<Date>& today = std::nullopt);

// Fetches one address: the final answer after https-only redirects, or an
// exception for anything that got no answer.
using UpdateHttpGet = std::function<platform::HttpsResponse(const std::string& url)>;

// A fresh session per call with 10-second limits and the extra CA file of
// QUELLMAR_CA_FILE, the same trust the gateway client has.
platform::HttpsResponse get_version_file(const std::string& url);

struct UpdateCheckOptions {
    std::filesystem::path state_path;  // empty: UPDATE_STATE_PATH
    std::optional<Date> today;         // absent: the current local date
    UpdateHttpGet http_get;            // empty: get_version_file
    bool force = false;
};

// At most one online attempt a day unless forced. Network and version-file
// failures are recorded in the state, never raised; a state file that cannot
// be written fails with std::system_error.
UpdateDecision check_for_updates(std::string_view current_version, const UpdateCheckOptions& options = {});

// The decision from the stored state alone, for the current local date.
UpdateDecision cached_update_decision(std::string_view current_version,
                                      const std::filesystem::path& state_path = update_state_path());

// Fails with UpdateRequired when the cached decision is blocked.
void require_work_allowed(std::string_view current_version,
                          const std::filesystem::path& state_path = update_state_path());

}  // namespace quellmar::frame
