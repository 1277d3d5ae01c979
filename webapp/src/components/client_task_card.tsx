// The scheduled check on this computer: install it with an interval, see its trigger,
// delete it; experts also see its definition and the history of its runs.
import { useEffect, useState } from 'preact/hooks';
import { api_delete, api_get, api_post } from '../lib/api';
import { announce } from '../lib/announce';
import { use_action } from '../lib/use_action';
import type { Interval, TaskEntry, TaskRun } from '../lib/types';
import { InlineError } from './inline_error';
import { TaskDetails } from './task_details';

interface Props {
  tasks: TaskEntry[];
  task_runs: TaskRun[];
  intervals: Interval[];
  interval_minutes: number;
  expert_mode: boolean;
  on_changed: () => void;
}

export function ClientTaskCard({ tasks, task_runs, intervals, interval_minutes, expert_mode, on_changed }: Props) {
  const [chosen, set_chosen] = useState(interval_minutes);
  const [detailed, set_detailed] = useState<TaskEntry[] | null>(null);
  const install = use_action();
  const remove = use_action();
  const task = tasks[0];

  useEffect(() => set_chosen(interval_minutes), [interval_minutes]);

  // Run-time details (last and next run) come only from the task route in expert mode.
  useEffect(() => {
    if (!expert_mode || tasks.length === 0) {
      set_detailed(null);
      return;
    }
    let current = true;
    api_get<{ tasks: TaskEntry[] }>('/api/tasks').then((answer) => current && set_detailed(answer.tasks), () => undefined);
    return () => { current = false; };
  }, [expert_mode, tasks]);

  const run_install = async () => {
    const done = await install.run(() => api_post<{ tasks: TaskEntry[] }>('/api/tasks/install', { interval_minutes: chosen }));
    if (done) {
      announce('Die automatische Prüfung ist eingerichtet.');
      on_changed();
    }
  };

  const run_remove = async () => {
    const done = await remove.run(() => api_delete<{ deleted: boolean }>('/api/tasks/client'));
    if (done) {
      announce(done.deleted ? 'Die automatische Prüfung ist gelöscht.' : 'Es war keine automatische Prüfung eingerichtet.');
      on_changed();
    }
  };

  return (
    <section class="card" aria-labelledby="task-title">
      <h2 id="task-title" class="card__title">Automatische Prüfung</h2>
      <p class="task-state" data-testid="task-state">
        {task ? <>Eingerichtet: <strong>{task.trigger}</strong>{task.enabled ? '' : ' (ausgeschaltet)'}</> : 'Keine automatische Prüfung auf diesem Computer eingerichtet.'}
      </p>
      <div class="row">
        <div class="field field--inline">
          <label for="task-interval">Prüfen alle</label>
          <select id="task-interval" value={String(chosen)} onChange={(event) => set_chosen(Number(event.currentTarget.value))}>
            {intervals.map((interval) => <option key={interval.minutes} value={String(interval.minutes)}>{interval.label}</option>)}
          </select>
        </div>
        <button type="button" class="button" aria-disabled={install.busy} onClick={() => void run_install()}>
          {task ? 'Neu einrichten' : 'Einrichten'}
        </button>
        {task && (
          <button type="button" class="button button--quiet" aria-disabled={remove.busy} onClick={() => void run_remove()}>
            Löschen<span class="visually-hidden"> (automatische Prüfung)</span>
          </button>
        )}
      </div>
      <InlineError message={install.error || remove.error} />
      {expert_mode && <TaskDetails tasks={detailed ?? tasks} runs={task_runs} />}
    </section>
  );
}
