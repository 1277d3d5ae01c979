// Offering logins the user already keeps in the credential store for the
// operator's portal, so the booking account need not be typed in again. Only
// target and user name are ever offered; the import copies inside the store.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/credentials/credential_store.hpp"
#include "core/settings/account_config.hpp"

namespace quellmar::core {

struct CredentialCandidate {
    std::string target;    // in its stored letter case
    std::string username;
    bool operator==(const CredentialCandidate&) const = default;
};

// target, username.
nlohmann::ordered_json to_json(const CredentialCandidate& candidate);

// Target words (compared case-folded, as substrings) that mark a login as
// not the user's own.
inline constexpr std::string_view NON_PERSONAL_TARGET_WORDS[] = {
    "admin", "https", "dienst", "registr", "service", "fahrplan", "fahrzeit", "operator",
};

// The selection over a listing, without touching the store: one candidate
// per user name (case-folded), that of the first target in folded order.
std::vector<CredentialCandidate> select_booking_candidates(std::span<const ListedCredential> listed,
                                                           std::string_view booking_target,
                                                           std::string_view schedule_target);

// Empty while the booking account holds user name and password, and when
// the store cannot be listed.
std::vector<CredentialCandidate> booking_credential_candidates(const std::optional<AccountConfig>& config = std::nullopt);

// Copies an offered credential to the booking target and gives its user
// name. The target must match an offered one exactly (letter case counts).
std::string import_booking_credential(std::string_view source_target,
                                      const std::optional<AccountConfig>& config = std::nullopt);

}  // namespace quellmar::core
