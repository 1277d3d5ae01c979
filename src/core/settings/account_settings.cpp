// The steps of save_account_settings in their fixed order; the order decides
// what is left behind when a later step fails.
#include "core/settings/account_settings.hpp"

#include "frame/errors.hpp"

namespace quellmar::core {

AccountConfig save_account_settings(const AccountSettingsChange& change, CredentialAccess& credentials) {
    // The credential targets always come from this record; the change cannot move accounts to
    // other targets.
    const AccountConfig current = change.config ? *change.config : load_config();

    // Both stored names are read before any write, so the comparisons below see the state before
    // this call.
    const std::string stored_schedule_username = credentials.credential_username(current.schedule_credential_target());
    const std::string stored_booking_username = credentials.credential_username(current.booking_credential_target());

    // A target holding no credential gives an empty stored name, so any non-empty new name needs a
    // password. Both checks run before the first write, so a refusal changes nothing.
    if (change.schedule_username != stored_schedule_username && change.schedule_password.empty()) {
        throw ValidationError("Zum geänderten Fahrplan-Benutzernamen muss das Kennwort eingegeben werden.");
    }
    if (change.booking_username != stored_booking_username && change.booking_password.empty()) {
        throw ValidationError("Zum geänderten Buchungs-Benutzernamen muss das Kennwort eingegeben werden.");
    }

    if (!change.schedule_password.empty()) {
        credentials.write_generic_credential(current.schedule_credential_target(), change.schedule_username,
                                             change.schedule_password);
    }
    if (!change.booking_password.empty()) {
        credentials.write_generic_credential(current.booking_credential_target(), change.booking_username,
                                             change.booking_password);
    }

    // booking_history_days always comes from the change; the unset optional fields keep the values
    // of the current record.
    const AccountConfig updated(current.schedule_credential_target(), current.booking_credential_target(),
                                change.booking_history_days,
                                change.watch_interval_minutes.value_or(current.watch_interval_minutes()),
                                change.expert_mode.value_or(current.expert_mode()),
                                change.for_me_mode.value_or(current.for_me_mode()));
    save_config(updated, config_path());
    return updated;
}

}  // namespace quellmar::core
