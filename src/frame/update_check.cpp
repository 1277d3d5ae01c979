// The update check: version comparison, the decision rule and the daily
// online attempt. Every failure of the attempt ends up in the state file with
// the installation identity taken out, so the file can be shown or sent.
#include "frame/update_check.hpp"

#include "frame/clock.hpp"
#include "frame/identity.hpp"
#include "frame/json_text.hpp"
#include "frame/outside_addresses.hpp"
#include "frame/utf8.hpp"
#include "platform/atomic_file.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

namespace quellmar::frame {
namespace {

using Json = nlohmann::ordered_json;

// Replaces every occurrence of the installation identity in a recorded error message before it is
// stored.
constexpr std::string_view ID_PLACEHOLDER = "<installation_id>";
// Dropped from the front of both the online version file and the stored state file before parsing.
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// Each piece's digits without leading zeros, so pieces compare by length
// first and then digit by digit, whatever their size.
std::vector<std::string> version_key(std::string_view version) {
    const std::string text = trim_unicode(version);
    std::vector<std::string> key;
    std::size_t start = 0;
    while (true) {
        // An empty text still yields one piece, so every key has at least one entry. A trailing
        // dot adds an empty piece: "1." gives ["1", ""].
        const std::size_t dot = text.find('.', start);
        const std::string_view piece =
            std::string_view(text).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        std::string digits;
        for (const char c : piece) {
            // Example: "02rc3" keeps 2 and 3 and gives "23". Both "0" and "beta" give the empty
            // text, which ranks lowest.
            if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits.push_back(c);
        }
        key.push_back(std::move(digits));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return key;
}

std::strong_ordering compare_pieces(const std::string& left, const std::string& right) {
    // Pieces carry no leading zeros, so a longer piece is the larger number. "10" beats "9" even
    // though '1' sorts before '9'.
    if (left.size() != right.size()) return left.size() <=> right.size();
    return left.compare(right) <=> 0;
}

// A state value as text the way the stored file has always been read: a
// false-like value (absent, null, "", 0) gives the empty text.
std::string text_of(const Json& object, std::string_view key) {
    const auto found = object.find(std::string(key));
    if (found == object.end() || !is_truthy(*found)) return {};
    return found->is_string() ? found->get<std::string>() : python_text(*found);
}

Date current_local_date() { return local_datetime(Clock::now()).date; }

void replace_every(std::string& text, std::string_view part, std::string_view replacement) {
    // An empty part would match at every position, hence the early return.
    if (part.empty()) return;
    for (std::size_t pos = text.find(part); pos != std::string::npos;
         pos = text.find(part, pos + replacement.size())) {
        text.replace(pos, part.size(), replacement);
    }
}

struct VersionFile {
    std::string latest_version;
    std::string download_url;
};

VersionFile fetch_version_file(const UpdateHttpGet& http_get, const std::string& url) {
    const platform::HttpsResponse response = http_get(url);
    // Statuses from 400 up are failures. A 404 with reason "Not Found" puts "404 Not Found" into
    // the message, together with the full URL.
    if (response.status >= 400) {
        std::string status = std::to_string(response.status);
        if (!response.reason.empty()) status += " " + response.reason;
        throw Error("Die Online-Versionsdatei " + url + " antwortete mit dem HTTP-Status " + status + ".");
    }
    std::string_view body = response.body;
    if (body.starts_with(UTF8_BOM)) body.remove_prefix(UTF8_BOM.size());
    // The non-throwing parse gives a discarded value on bad JSON, and that value is turned into an
    // Error here.
    const Json data = Json::parse(body, nullptr, false);
    if (data.is_discarded()) throw Error("Die Online-Versionsdatei ist kein gültiges JSON.");
    if (!data.is_object()) throw Error("Die Online-Versionsdatei enthält kein JSON-Objekt.");
    // Falls back to a "version" key when "latest_version" is absent or false-like. A version made
    // only of white space also counts as missing once trimmed.
    std::string latest = text_of(data, "latest_version");
    if (latest.empty()) latest = text_of(data, "version");
    latest = trim_unicode(latest);
    if (latest.empty()) throw Error("Die Online-Versionsdatei enthält keine Versionsnummer.");
    std::string download_url = text_of(data, "download_url");
    // Without a download_url in the file, the configured update download address is used.
    if (download_url.empty()) download_url = update_download_url();
    return VersionFile{std::move(latest), std::move(download_url)};
}

}  // namespace

std::filesystem::path update_state_path() { return product_dir() / "update-state.json"; }

std::strong_ordering compare_versions(std::string_view left, std::string_view right) {
    const std::vector<std::string> left_key = version_key(left);
    const std::vector<std::string> right_key = version_key(right);
    const std::size_t common = std::min(left_key.size(), right_key.size());
    for (std::size_t index = 0; index < common; ++index) {
        const auto order = compare_pieces(left_key[index], right_key[index]);
        if (order != 0) return order;
    }
    // When all common pieces are equal, the longer key is newer. So "1.2" is older than "1.2.0",
    // even though the added piece is zero.
    return left_key.size() <=> right_key.size();
}

nlohmann::ordered_json to_json(const UpdateDecision& decision) {
    Json object = Json::object();
    object["checked"] = decision.checked;
    object["newer_available"] = decision.newer_available;
    object["blocked"] = decision.blocked;
    object["latest_version"] = decision.latest_version;
    object["remaining_days"] = decision.remaining_days;
    object["download_url"] = decision.download_url;
    object["message"] = decision.message;
    object["error"] = decision.error;
    return object;
}

nlohmann::ordered_json read_update_state(const std::filesystem::path& state_path) {
    // Opened in binary mode so the parser sees the bytes without line-ending conversion.
    std::ifstream in(state_path, std::ios::binary);
    if (!in) return Json::object();
    std::ostringstream content;
    content << in.rdbuf();
    // A read error gives the empty state instead of parsing partial content.
    if (in.bad()) return Json::object();
    std::string_view text = content.view();
    if (text.starts_with(UTF8_BOM)) text.remove_prefix(UTF8_BOM.size());
    Json state = Json::parse(text, nullptr, false);
    if (state.is_discarded() || !state.is_object()) return Json::object();
    return state;
}

void write_update_state(const std::filesystem::path& state_path, const nlohmann::ordered_json& state) {
    // Missing parent folders are created first. The dump replaces invalid UTF-8 in strings instead
    // of throwing.
    if (state_path.has_parent_path()) std::filesystem::create_directories(state_path.parent_path());
    // A torn file would read as an empty state and forget the first notice.
    platform::replace_file_atomically(state_path, state.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

UpdateDecision decision_from_state(std::string_view current_version, const nlohmann::ordered_json& state,
                                   const std::optional<Date>& today) {
    // Without an explicit date the current local date is used, so the same state can give
    // different decisions on different days.
    const Date day = today ? *today : current_local_date();
    UpdateDecision decision;
    decision.latest_version = text_of(state, "latest_version");
    // With no stored latest version, the current version is used, so newer_available is false and
    // the message says the installation is current.
    if (decision.latest_version.empty()) decision.latest_version = std::string(current_version);
    decision.newer_available = compare_versions(decision.latest_version, current_version) > 0;

    std::optional<Date> first_notice;
    if (decision.newer_available) {
        const auto found = state.find("first_notice_date");
        // A missing or non-string first_notice_date leaves first_notice empty. That keeps elapsed
        // at 0, and the decision cannot block.
        if (found != state.end() && found->is_string()) first_notice = parse_iso_date(found->get<std::string>());
    }
    // A first notice dated later than today is clamped to 0 elapsed days. Example: notice on the
    // 1st and today the 5th gives elapsed 4 and remaining_days 3. On the 8th, elapsed is 7 and the
    // decision blocks.
    const long long elapsed =
        first_notice ? std::max(0LL, days_since_epoch(day) - days_since_epoch(*first_notice)) : 0LL;
    // remaining_days never drops below 0, and it stays at the full grace period when nothing newer
    // is known.
    decision.remaining_days =
        decision.newer_available ? static_cast<int>(std::max(0LL, UPDATE_GRACE_DAYS - elapsed)) : UPDATE_GRACE_DAYS;
    decision.blocked = decision.newer_available && first_notice && elapsed >= UPDATE_GRACE_DAYS;

    decision.download_url = text_of(state, "download_url");
    if (decision.download_url.empty()) decision.download_url = update_download_url();

    if (decision.blocked) {
        decision.message = "Version " + decision.latest_version + " ist seit mindestens " +
                           std::to_string(UPDATE_GRACE_DAYS) +
                           " Tagen bekannt. Vor der weiteren Nutzung ist die Aktualisierung erforderlich.";
    } else if (decision.newer_available) {
        decision.message = "Version " + decision.latest_version + " ist verfügbar. Noch " +
                           std::to_string(decision.remaining_days) + " Tag(e) bis zur verbindlichen Aktualisierung.";
    } else {
        decision.message = "Die installierte Version ist aktuell.";
    }

    // checked stays true once any check has succeeded, even when the latest attempt failed and
    // error is set.
    decision.checked = !text_of(state, "last_successful_check").empty();
    decision.error = text_of(state, "last_error");
    return decision;
}

platform::HttpsResponse get_version_file(const std::string& url) {
    constexpr std::chrono::seconds LIMIT{10};
    // Both HttpsLimits values are 10 seconds. ca_file() adds the extra CA file only when
    // QUELLMAR_CA_FILE is set.
    platform::HttpsSession session(platform::HttpsOptions{platform::HttpsLimits{LIMIT, LIMIT}, ca_file()});
    return session.get(url);
}

UpdateDecision check_for_updates(std::string_view current_version, const UpdateCheckOptions& options) {
    // An empty state_path in the options selects the default state file.
    const std::filesystem::path state_path = options.state_path.empty() ? update_state_path() : options.state_path;
    const Date today = options.today ? *options.today : current_local_date();
    const std::string today_text = format_iso_date(today);

    Json state = read_update_state(state_path);
    const auto attempted = state.find("last_attempt_date");
    // The stored date is compared as ISO text with today's formatted date, so only an exact match
    // skips the attempt. force always attempts.
    if (!options.force && attempted != state.end() && attempted->is_string() &&
        attempted->get<std::string>() == today_text) {
        return decision_from_state(current_version, state, today);
    }

    // The identity is fetched outside the try block, so a failure here propagates and no state is
    // written.
    const std::string identity = get_installation_id();
    // Set before the attempt: a failed attempt uses up the day as well.
    state["last_attempt_date"] = today_text;
    try {
        // Building the URL is inside the try block, so a failure while building it is recorded in
        // last_error like a network failure.
        const std::string url = url_with_installation_id(update_info_url(), identity);
        const VersionFile found = fetch_version_file(options.http_get ? options.http_get : get_version_file, url);
        state["latest_version"] = found.latest_version;
        state["download_url"] = found.download_url;
        state["last_successful_check"] = now_iso();
        // A successful check clears any earlier error.
        state["last_error"] = "";
        if (compare_versions(found.latest_version, current_version) > 0) {
            // The earliest notice stays: the grace period counts from it.
            const auto noticed = state.find("first_notice_date");
            if (noticed == state.end() || !is_truthy(*noticed)) state["first_notice_date"] = today_text;
        } else {
            // When the online version is not newer, the notice is dropped, so a later newer
            // version starts a fresh grace period.
            state.erase("first_notice_date");
        }
    } catch (const std::exception& failure) {
        std::string message = failure.what();
        // The HTTP status error embeds the URL, which carries the installation identity. Every
        // occurrence is replaced before the message is stored.
        replace_every(message, identity, ID_PLACEHOLDER);
        state["last_error"] = message;
    }

    // The state is written after a failure too, so last_attempt_date stops further attempts for
    // the rest of the day.
    write_update_state(state_path, state);
    return decision_from_state(current_version, state, today);
}

UpdateDecision cached_update_decision(std::string_view current_version, const std::filesystem::path& state_path) {
    // No date is passed, so the decision uses the current local date.
    return decision_from_state(current_version, read_update_state(state_path));
}

void require_work_allowed(std::string_view current_version, const std::filesystem::path& state_path) {
    const UpdateDecision decision = cached_update_decision(current_version, state_path);
    // The download address is appended, so the exception text says where to get the update.
    if (decision.blocked) throw UpdateRequired(decision.message + " " + decision.download_url);
}

}  // namespace quellmar::frame
