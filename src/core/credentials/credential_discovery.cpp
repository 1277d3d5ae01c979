/*
 * Picks which logins in the credential store may be offered as the personal booking account, and
 * copies a chosen one onto the booking target. select_booking_candidates works on a listing alone:
 * it folds targets and user names, collects the user names that sign in the timetable account,
 * sorts, and keeps one candidate per user name. booking_credential_candidates feeds it the
 * configured targets and the store's listing, but only while the booking target lacks a user name
 * or password. import_booking_credential repeats that whole check before copying, so a target can
 * be imported only if it is offered right now.
 */
#include "core/credentials/credential_discovery.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "core/credentials/generic_credentials.hpp"
#include "frame/errors.hpp"

namespace quellmar::core {
namespace {

const std::string NOT_AVAILABLE = "Der ausgewählte Windows-Kennworteintrag ist nicht mehr verfügbar.";
const std::string INCOMPLETE = "Der Windows-Kennworteintrag ist unvollständig.";

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool is_non_personal(std::string_view folded_target) {
    return std::ranges::any_of(NON_PERSONAL_TARGET_WORDS,
                               [&](std::string_view word) { return contains(folded_target, word); });
}

// Points into the caller's listing, so an entry is valid only while that storage lives. The folded
// texts are used for comparison; the stored ones are what gets offered.
struct Folded {
    const ListedCredential* credential;
    std::string target;
    std::string user_name;
};

}  // namespace

nlohmann::ordered_json to_json(const CredentialCandidate& candidate) {
    return nlohmann::ordered_json{{"target", candidate.target}, {"username", candidate.username}};
}

std::vector<CredentialCandidate> select_booking_candidates(std::span<const ListedCredential> listed,
                                                           std::string_view booking_target,
                                                           std::string_view schedule_target) {
    const std::string booking = fold_target(booking_target);
    const std::string schedule = fold_target(schedule_target);
    const auto is_excluded = [&](const std::string& folded) { return folded == booking || folded == schedule; };

    std::vector<Folded> folded;
    folded.reserve(listed.size());
    for (const ListedCredential& credential : listed) {
        folded.push_back({&credential, fold_target(credential.target), fold_target(credential.user_name)});
    }

    // A user name that also signs in the timetable account is never offered
    // as the personal one, under whatever target it appears as well.
    std::set<std::string> schedule_user_names;
    // Runs over the unsorted listing and only counts entries with a password. A user name found
    // here blocks every entry with that folded name in the next pass, even one under a
    // personal-looking target.
    for (const Folded& entry : folded) {
        if (entry.credential->password.empty()) continue;
        if (is_excluded(entry.target) || contains(entry.target, "fahrplan") || contains(entry.target, "fahrzeit")) {
            schedule_user_names.insert(entry.user_name);
        }
    }

    // UTF-8 byte order is code point order.
    std::ranges::stable_sort(folded, [](const Folded& left, const Folded& right) {
        // Sorts by folded user name, then folded target, so among entries that share a user name
        // the dedup below keeps the first target in folded order.
        return std::tie(left.user_name, left.target) < std::tie(right.user_name, right.target);
    });

    std::vector<CredentialCandidate> candidates;
    std::set<std::string> offered;
    for (const Folded& entry : folded) {
        const ListedCredential& credential = *entry.credential;
        if (credential.user_name.empty() || credential.password.empty()) continue;
        if (!contains(credential.user_name, "@")) continue;
        if (is_excluded(entry.target) || is_non_personal(entry.target)) continue;
        if (schedule_user_names.contains(entry.user_name)) continue;
        if (!offered.insert(entry.user_name).second) continue;
        candidates.push_back({credential.target, credential.user_name});
    }
    return candidates;
}

std::vector<CredentialCandidate> booking_credential_candidates(const std::optional<AccountConfig>& config) {
    const AccountConfig settings = config ? *config : load_config();
    {
        const Credential booking = credential_values(settings.booking_credential_target());
        // Errors other than not-found from this read are not caught here and reach the caller.
        if (!booking.user_name.empty() && !booking.password.empty()) return {};
    }
    std::vector<ListedCredential> listed;
    try {
        listed = list_generic_credentials();
    } catch (const SystemError&) {
        return {};
    } catch (const std::system_error&) {
        return {};
    }
    return select_booking_candidates(listed, settings.booking_credential_target(),
                                     settings.schedule_credential_target());
}

std::string import_booking_credential(std::string_view source_target, const std::optional<AccountConfig>& config) {
    const AccountConfig settings = config ? *config : load_config();
    // The same settings go down, so the check uses the same targets as the listing. An import
    // while the booking account is already complete finds no candidates and fails as not
    // available.
    const std::vector<CredentialCandidate> candidates = booking_credential_candidates(settings);
    const bool offered = std::ranges::any_of(
        candidates, [&](const CredentialCandidate& candidate) { return candidate.target == source_target; });
    if (!offered) throw ValidationError(NOT_AVAILABLE);

    Credential source = credential_values(source_target);
    if (source.user_name.empty() || source.password.empty()) throw ValidationError(INCOMPLETE);
    write_generic_credential(settings.booking_credential_target(), source.user_name, source.password.view());
    return source.user_name;
}

}  // namespace quellmar::core
