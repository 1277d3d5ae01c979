// "Alle Fahrpläne prüfen": starts the service's check job and follows it until it ends,
// with a progress bar, the day-route finished last and the expected end.
import { useEffect, useRef, useState } from 'preact/hooks';
import { api_get, api_post, message_of } from '../lib/api';
import { announce } from '../lib/announce';
import { display_time_of_day, display_weekday_date } from '../lib/format';
import { use_action } from '../lib/use_action';
import type { JobRecord } from '../lib/types';
import { InlineError } from './inline_error';

const POLL_MS = 600;

interface Props {
  on_finished: () => void;
}

export function describe_result(job: JobRecord): string {
  const result = job.result;
  if (!result) return 'Prüfung abgeschlossen.';
  const errors = result.errors.length === 1 ? '1 Fehler' : `${result.errors.length} Fehler`;
  return `Prüfung abgeschlossen: ${result.booked_route_days} Tagesfahrpläne, ${result.checked.length} online geprüft, ${result.cached.length} aus dem Speicher, ${errors}.`;
}

export function CheckJobCard({ on_finished }: Props) {
  const start = use_action();
  const [job, set_job] = useState<JobRecord | null>(null);
  const [poll_error, set_poll_error] = useState('');
  const [following, set_following] = useState(false);
  const timer = useRef<number | undefined>(undefined);

  useEffect(() => () => window.clearTimeout(timer.current), []);

  const follow = (job_id: string) => {
    timer.current = window.setTimeout(async () => {
      try {
        const current = await api_get<JobRecord>(`/api/jobs/${encodeURIComponent(job_id)}`);
        set_job(current);
        set_poll_error('');
        if (current.status === 'running') {
          follow(job_id);
        } else {
          set_following(false);
          announce(current.status === 'completed' ? describe_result(current) : `Prüfung fehlgeschlagen: ${current.error}`);
          on_finished();
        }
      } catch (failure) {
        set_poll_error(message_of(failure));
        set_following(false);
      }
    }, POLL_MS);
  };

  const run = async () => {
    if (following) return;
    window.clearTimeout(timer.current);
    set_job(null);
    set_poll_error('');
    const answer = await start.run(() => api_post<{ job_id: string }>('/api/bookings/check', {}));
    if (answer) {
      set_following(true);
      announce('Die Prüfung aller Fahrpläne läuft.');
      follow(answer.job_id);
    }
  };

  const percent = job ? Math.round(job.percent) : 0;

  return (
    <div class="tool">
      <button type="button" class="button button--primary" aria-disabled={start.busy || following}
        onClick={() => void run()}>
        <span aria-hidden="true">✓ </span>Alle Fahrpläne prüfen
      </button>
      {job && (
        <div class="job" data-testid="check-job">
          <label class="job__label" for="check-progress">{job.label}</label>
          <progress id="check-progress" max={100} value={percent}>{percent} %</progress>
          <p class="job__line" role="status">
            <strong>{percent} %</strong> – {job.processed} von {job.total} Tagesfahrplänen
            {job.status === 'running' && job.expected_end && <> · voraussichtlich fertig um {display_time_of_day(job.expected_end)}</>}
          </p>
          {job.current_date && job.current_route && (
            <p class="job__line muted">Zuletzt: {display_weekday_date(job.current_date)}, {job.current_route}</p>
          )}
          {job.status === 'completed' && <p class="job__result" data-testid="check-job-result">{describe_result(job)}</p>}
          {job.status === 'completed' && job.result && job.result.errors.length > 0 && (
            <ul class="job__errors">
              {job.result.errors.map((line) => <li key={line}>{line}</li>)}
            </ul>
          )}
          {job.status === 'failed' && <InlineError message={job.error} />}
        </div>
      )}
      <InlineError message={start.error || poll_error} />
    </div>
  );
}
