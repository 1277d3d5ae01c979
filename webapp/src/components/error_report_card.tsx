// "Fehlerbericht senden": the service writes a report with the last error and opens a
// mail draft; the page says whether the report is attached or where it lies.
import { useState } from 'preact/hooks';
import { api_post } from '../lib/api';
import { announce } from '../lib/announce';
import { use_action } from '../lib/use_action';
import { InlineError } from './inline_error';

export function ErrorReportCard() {
  const action = use_action();
  const [note, set_note] = useState('');
  const send = async () => {
    set_note('');
    const answer = await action.run(() => api_post<{ prepared: boolean; attached: boolean; report: string }>('/api/error-report', {}));
    if (answer) {
      const text = answer.attached
        ? 'Der Fehlerbericht ist an eine neue E-Mail angehängt. Bitte senden Sie sie ab.'
        : `Der Fehlerbericht liegt unter ${answer.report}. Bitte hängen Sie ihn an eine E-Mail an.`;
      set_note(text);
      announce(text);
    }
  };
  return (
    <section class="card" aria-labelledby="report-title">
      <h2 id="report-title" class="card__title">Hilfe</h2>
      <p class="muted">Etwas funktioniert nicht? Der Bericht enthält den letzten Fehler und den Zustand der Datenbank, keine Kennwörter.</p>
      <button type="button" class="button" aria-disabled={action.busy} onClick={() => void send()}>
        {action.busy ? 'Bericht wird erstellt …' : 'Fehlerbericht senden'}
      </button>
      {note && <p class="note mono-wrap" data-testid="error-report-result">{note}</p>}
      <InlineError message={action.error} />
    </section>
  );
}
