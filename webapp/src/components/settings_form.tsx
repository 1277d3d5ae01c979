// The user's settings: booking account, how many past days stay visible, the wish
// interval, expert and "Für mich" mode, and a test of the stored account.
import { useEffect, useState } from 'preact/hooks';
import { api_post } from '../lib/api';
import { announce } from '../lib/announce';
import { display_duration_ms } from '../lib/format';
import { settings_body } from '../lib/settings_body';
import { use_action } from '../lib/use_action';
import type { Interval, Settings } from '../lib/types';
import { InlineError } from './inline_error';
import { PasswordReveal } from './password_reveal';

interface Props {
  settings: Settings;
  intervals: Interval[];
  on_saved: () => void;
}

export function SettingsForm({ settings, intervals, on_saved }: Props) {
  const [username, set_username] = useState(settings.booking_username);
  const [password, set_password] = useState('');
  const [history_days, set_history_days] = useState(String(settings.booking_history_days));
  const [interval, set_interval] = useState(settings.watch_interval_minutes);
  const [expert, set_expert] = useState(settings.expert_mode);
  const [for_me, set_for_me] = useState(settings.for_me_mode);
  const [saved_note, set_saved_note] = useState('');
  const [test_note, set_test_note] = useState('');
  const save = use_action();
  const test = use_action();

  // Only a real change of the stored values resets the form, not every reload of the state.
  const stored = JSON.stringify(settings);
  useEffect(() => {
    set_username(settings.booking_username);
    set_history_days(String(settings.booking_history_days));
    set_interval(settings.watch_interval_minutes);
    set_expert(settings.expert_mode);
    set_for_me(settings.for_me_mode);
  }, [stored]);

  const submit = async (event: Event) => {
    event.preventDefault();
    set_saved_note('');
    const done = await save.run(() => api_post('/api/settings', settings_body(settings, {
      booking_username: username.trim(),
      booking_password: password,
      booking_history_days: Number(history_days) || 0,
      watch_interval_minutes: interval,
      expert_mode: expert,
      for_me_mode: for_me,
    })));
    if (done) {
      set_password('');
      set_saved_note('Einstellungen gespeichert.');
      announce('Einstellungen gespeichert.');
      on_saved();
    }
  };

  const run_test = async () => {
    set_test_note('');
    const answer = await test.run(() => api_post<{ ok: boolean; bookings_seen: number; duration_ms: number }>('/api/credentials/test', {}));
    if (answer) {
      const text = `Zugang in Ordnung: ${answer.bookings_seen} Buchungen gesehen (${display_duration_ms(answer.duration_ms)}).`;
      set_test_note(text);
      announce(text);
    }
  };

  return (
    <section class="card" aria-labelledby="settings-title">
      <h2 id="settings-title" class="card__title">Einstellungen</h2>
      <form class="form" onSubmit={submit}>
        <fieldset class="fieldset">
          <legend>Buchungskonto „meineFähre“</legend>
          <div class="field">
            <label for="settings-username">Benutzername (E-Mail)</label>
            <input id="settings-username" type="email" autocomplete="username" value={username}
              onInput={(event) => set_username(event.currentTarget.value)} />
          </div>
          <div class="field">
            <label for="settings-password">Neues Kennwort</label>
            <input id="settings-password" type="password" autocomplete="new-password" value={password}
              aria-describedby="settings-password-hint" onInput={(event) => set_password(event.currentTarget.value)} />
            <small id="settings-password-hint" class="muted">
              {settings.password_saved ? 'Ein Kennwort ist gespeichert. Leer lassen, um es zu behalten.' : 'Noch kein Kennwort gespeichert.'}
            </small>
          </div>
          {settings.password_saved && <PasswordReveal />}
          <small class="muted">Gespeichert in: {settings.credential_source} ({settings.credential_target})</small>
        </fieldset>
        <div class="field">
          <label for="settings-history">Vergangene Tage anzeigen</label>
          <input id="settings-history" type="number" min="0" max="365" inputMode="numeric" value={history_days}
            onInput={(event) => set_history_days(event.currentTarget.value)} />
        </div>
        <div class="field">
          <label for="settings-interval">Wünsche prüfen alle</label>
          <select id="settings-interval" value={String(interval)} onChange={(event) => set_interval(Number(event.currentTarget.value))}>
            {intervals.map((option) => <option key={option.minutes} value={String(option.minutes)}>{option.label}</option>)}
          </select>
        </div>
        <div class="check">
          <input id="settings-expert" type="checkbox" checked={expert} onChange={(event) => set_expert(event.currentTarget.checked)} />
          <label for="settings-expert">Expertenmodus (Aufgabendetails und Prüfläufe zeigen)</label>
        </div>
        <div class="check">
          <input id="settings-for-me" type="checkbox" checked={for_me} aria-describedby="settings-for-me-hint"
            onChange={(event) => set_for_me(event.currentTarget.checked)} />
          <label for="settings-for-me">„Für mich“-Modus</label>
          <small id="settings-for-me-hint" class="muted check__hint">Fahrpläne immer online abrufen, ohne 10-Minuten-Speicher.</small>
        </div>
        <div class="row">
          <button type="submit" class="button button--primary" aria-disabled={save.busy}>{save.busy ? 'Wird gespeichert …' : 'Speichern'}</button>
          <button type="button" class="button" aria-disabled={test.busy} onClick={() => void run_test()}>
            {test.busy ? 'Zugang wird getestet …' : 'Zugang testen'}
          </button>
        </div>
        {saved_note && <p class="note" role="status">{saved_note}</p>}
        {test_note && <p class="note" data-testid="credential-test-result">{test_note}</p>}
        <InlineError message={save.error || test.error} />
      </form>
    </section>
  );
}
