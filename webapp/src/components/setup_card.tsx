// First start: the booking account is not complete yet. Offers the credentials that were
// found on this computer (one click imports) or a form for user name and password.
import { useState } from 'preact/hooks';
import { api_post } from '../lib/api';
import { announce } from '../lib/announce';
import { settings_body } from '../lib/settings_body';
import { use_action } from '../lib/use_action';
import type { CredentialCandidate, Settings } from '../lib/types';
import { InlineError } from './inline_error';

interface Props {
  settings: Settings;
  candidates: CredentialCandidate[];
  on_saved: () => void;
  // The offer is read anew after a refused import: the entry may be gone from the store.
  reload_offer: () => void;
}

export function SetupCard({ settings, candidates, on_saved, reload_offer }: Props) {
  const [username, set_username] = useState(settings.booking_username);
  const [password, set_password] = useState('');
  const save = use_action();
  const importing = use_action();

  const submit = async (event: Event) => {
    event.preventDefault();
    const done = await save.run(() => api_post('/api/settings', settings_body(settings, {
      booking_username: username.trim(),
      booking_password: password,
    })));
    if (done) {
      set_password('');
      announce('Zugangsdaten gespeichert.');
      on_saved();
    }
  };

  const take = async (candidate: CredentialCandidate) => {
    const done = await importing.run(() => api_post<{ booking_username: string }>('/api/credentials/import', {
      source_target: candidate.target,
    }));
    if (done) {
      announce(`Zugang ${done.booking_username} übernommen.`);
      on_saved();
    } else {
      reload_offer();
    }
  };

  return (
    <section class="card card--setup" aria-labelledby="setup-title">
      <h2 id="setup-title" class="card__title">Buchungskonto einrichten</h2>
      <p>Quellmar liest Ihre gebuchten Fahrten mit Ihrem Zugang zu „meineFähre“. Der Zugang bleibt auf diesem Computer.</p>
      {candidates.length > 0 && (
        <div class="setup-candidates">
          <h3 class="card__subtitle">Gefundene Zugänge</h3>
          <ul class="plain-list">
            {candidates.map((candidate) => (
              <li key={candidate.target} class="candidate">
                <span class="candidate__name"><strong>{candidate.username || 'ohne Benutzername'}</strong> <small class="muted">({candidate.target})</small></span>
                <button type="button" class="button" aria-disabled={importing.busy} onClick={() => void take(candidate)}>
                  Übernehmen<span class="visually-hidden">: {candidate.username}</span>
                </button>
              </li>
            ))}
          </ul>
          <InlineError message={importing.error} />
        </div>
      )}
      <form class="form" onSubmit={submit}>
        <div class="field">
          <label for="setup-username">Benutzername (E-Mail)</label>
          <input id="setup-username" type="email" autocomplete="username" required value={username}
            onInput={(event) => set_username(event.currentTarget.value)} />
        </div>
        <div class="field">
          <label for="setup-password">Kennwort</label>
          <input id="setup-password" type="password" autocomplete="current-password" required value={password}
            onInput={(event) => set_password(event.currentTarget.value)} />
        </div>
        <button type="submit" class="button button--primary" aria-disabled={save.busy}>
          {save.busy ? 'Wird gespeichert …' : 'Zugang speichern'}
        </button>
        <InlineError message={save.error} />
      </form>
    </section>
  );
}
