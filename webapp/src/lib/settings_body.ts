// The settings route sets every field it is sent and resets the ones left out,
// so every save sends the whole record with only the changed parts replaced.
import type { Settings } from './types';

export interface SettingsBody {
  booking_username: string;
  booking_password: string;
  booking_history_days: number;
  watch_interval_minutes: number;
  expert_mode: boolean;
  for_me_mode: boolean;
}

export function settings_body(settings: Settings, change: Partial<SettingsBody> = {}): SettingsBody {
  return {
    booking_username: settings.booking_username,
    booking_password: '',
    booking_history_days: settings.booking_history_days,
    watch_interval_minutes: settings.watch_interval_minutes,
    expert_mode: settings.expert_mode,
    for_me_mode: settings.for_me_mode,
    ...change,
  };
}
