// Expert view of the scheduled check: the task's definition and its recent runs.
import { display_timestamp } from '../lib/format';
import type { TaskEntry, TaskRun } from '../lib/types';

export function TaskDetails({ tasks, runs }: { tasks: TaskEntry[]; runs: TaskRun[] }) {
  return (
    <div class="expert">
      {tasks.map((task) => (
        <dl class="facts" key={task.name}>
          <dt>Name</dt><dd>{task.name}{task.legacy ? ' (alter Name)' : ''}</dd>
          <dt>Aktiv</dt><dd>{task.enabled ? 'ja' : 'nein'}</dd>
          <dt>Befehl</dt><dd class="mono">{task.action || '–'}</dd>
          <dt>Auslöser</dt><dd>{task.trigger}</dd>
          <dt>Beginn</dt><dd>{task.start || '–'}</dd>
          <dt>Letzter Lauf</dt><dd>{task.last_run || '–'}</dd>
          <dt>Nächster Lauf</dt><dd>{task.next_run || '–'}</dd>
          <dt>Letztes Ergebnis</dt><dd>{task.last_result === '' ? '–' : String(task.last_result)}</dd>
          <dt>Verpasste Läufe nachholen</dt><dd>{task.start_when_available ? 'ja' : 'nein'}</dd>
        </dl>
      ))}
      <h3 class="card__subtitle">Letzte Prüfläufe</h3>
      {runs.length === 0 ? (
        <p class="muted">Noch keine Prüfläufe aufgezeichnet.</p>
      ) : (
        <div class="table-scroll" tabIndex={0} role="region" aria-label="Letzte Prüfläufe">
          <table class="table">
            <thead>
              <tr><th scope="col">Beginn</th><th scope="col">Ende</th><th scope="col">Ergebnis</th><th scope="col">Geprüft</th><th scope="col">Geändert</th><th scope="col">Fehler</th><th scope="col">Zusammenfassung</th></tr>
            </thead>
            <tbody>
              {runs.map((run) => (
                <tr key={run.id}>
                  <td>{display_timestamp(run.started_at)}</td>
                  <td>{run.finished_at ? display_timestamp(run.finished_at) : 'läuft / abgebrochen'}</td>
                  <td>{run.success ? '✓ erfolgreich' : '✕ fehlgeschlagen'}</td>
                  <td>{run.checked_items}</td>
                  <td>{run.changed_items}</td>
                  <td>{run.error_count}</td>
                  <td>{run.summary}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
