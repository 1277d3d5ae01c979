// The page: loads the state document once and after every change, and lays out the
// bookings beside the tools (one column on a phone, two on a desktop).
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { announce } from './lib/announce';
import { focus_if_lost } from './lib/keep_focus';
import { display_clock, display_weekday_date, route_label } from './lib/format';
import { use_app_state } from './lib/use_app_state';
import { became_free } from './lib/wishes';
import type { Booking, ScheduleAnswer, StateDocument } from './lib/types';
import { AppHeader } from './components/app_header';
import { BookingList } from './components/booking_list';
import { CheckJobCard } from './components/check_job_card';
import { ClientTaskCard } from './components/client_task_card';
import { ErrorReportCard } from './components/error_report_card';
import { IcsButton } from './components/ics_button';
import { InlineError } from './components/inline_error';
import { LiveRegion } from './components/live_region';
import { ReadOnlineCard } from './components/read_online_card';
import { SettingsForm } from './components/settings_form';
import { SetupCard } from './components/setup_card';
import { UpdateBanner } from './components/update_banner';
import { WishList } from './components/wish_list';

function with_schedule(doc: StateDocument, booking: Booking, answer: ScheduleAnswer): StateDocument {
  const same_day_route = (other: Booking) => other.departure_date === booking.departure_date
    && other.origin_code === booking.origin_code && other.destination_code === booking.destination_code;
  return {
    ...doc,
    bookings: doc.bookings.map((other) => (same_day_route(other)
      ? { ...other, sailings: answer.sailings, query_checked_at: answer.query_checked_at }
      : other)),
  };
}

const TITLE = 'Quellmar – Fähren im Blick';

// Tells once per page load which wishes came true, and keeps their count in the tab's title.
function use_free_wish_announcement(doc: StateDocument | null) {
  const told = useRef(new Set<number>());
  useEffect(() => {
    if (!doc) return;
    const free_count = doc.watches.filter((watch) => became_free(watch)).length;
    document.title = free_count > 0 ? `(${free_count}) Wieder frei – ${TITLE}` : TITLE;
    const fresh = doc.watches.filter((watch) => became_free(watch) && !told.current.has(watch.id));
    for (const watch of fresh) told.current.add(watch.id);
    if (fresh.length > 0) {
      announce(fresh.map((watch) => `Wieder frei: ${display_weekday_date(watch.travel_date)}, ${display_clock(watch.departure_time)} Uhr, ${route_label(watch.origin, watch.destination)}.`).join(' '));
    }
  }, [doc]);
}

// Once the account is complete the setup card goes; the next step is reading the bookings.
function use_focus_after_setup(doc: StateDocument | null) {
  const was_complete = useRef<boolean | null>(null);
  useEffect(() => {
    if (!doc) return;
    const complete = doc.account_setup.complete;
    if (was_complete.current === false && complete) focus_if_lost('read-online-button');
    was_complete.current = complete;
  }, [doc]);
}

// Relative ages ("vor 5 Minuten") are rendered anew every minute.
function use_minute_tick() {
  const [, set_tick] = useState(0);
  useEffect(() => {
    const timer = window.setInterval(() => set_tick((tick) => tick + 1), 60_000);
    return () => window.clearInterval(timer);
  }, []);
}

// The scheduled check may have freed a wish while the tab was in the background.
function use_reload_when_shown(reload: () => void) {
  useEffect(() => {
    const on_visibility = () => { if (document.visibilityState === 'visible') reload(); };
    document.addEventListener('visibilitychange', on_visibility);
    return () => document.removeEventListener('visibilitychange', on_visibility);
  }, [reload]);
}

export function App() {
  const { doc, error, loading, reload, replace } = use_app_state();
  const refresh = useCallback(() => { void reload(); }, [reload]);
  use_free_wish_announcement(doc);
  use_focus_after_setup(doc);
  use_minute_tick();
  use_reload_when_shown(refresh);

  const tools = doc ? (
    <>
      <IcsButton bookings={doc.bookings} installation_id={doc.app.installation_id} />
      <button type="button" class="button button--header" aria-disabled={loading} onClick={refresh}>
        <span aria-hidden="true">⟳ </span>Neu laden
      </button>
    </>
  ) : null;

  return (
    <>
      <a class="skip-link" href="#main">Zum Inhalt springen</a>
      <AppHeader app={doc?.app}>{tools}</AppHeader>
      {/* Registers the service worker; only after the first data render, off the critical path. */}
      {doc || error ? <UpdateBanner /> : null}
      <LiveRegion />
      <main id="main" class="layout" tabIndex={-1} aria-busy={loading && !doc}>
        {!doc && loading && <p class="card loading">Daten werden geladen …</p>}
        {error && (
          <div class="card">
            <InlineError message={error} />
            <button type="button" class="button" onClick={refresh}>Erneut versuchen</button>
          </div>
        )}
        {doc && (
          <>
            <div class="layout__main">
              {!doc.account_setup.complete && (
                <SetupCard settings={doc.settings} candidates={doc.account_setup.credential_candidates} on_saved={refresh}
                  reload_offer={refresh} />
              )}
              <section class="card toolbar" aria-label="Aktionen">
                <ReadOnlineCard on_read={(bookings) => { replace((current) => ({ ...current, bookings })); refresh(); }} />
                <CheckJobCard on_finished={refresh} />
              </section>
              <BookingList bookings={doc.bookings} watches={doc.watches} today={doc.app.today}
                interval_minutes={doc.settings.watch_interval_minutes}
                on_schedule={(booking, answer) => replace((current) => with_schedule(current, booking, answer))}
                on_changed={refresh} />
            </div>
            <div class="layout__side">
              <WishList watches={doc.watches} intervals={doc.intervals} on_changed={refresh} />
              <ClientTaskCard tasks={doc.tasks} task_runs={doc.task_runs} intervals={doc.intervals}
                interval_minutes={doc.settings.watch_interval_minutes} expert_mode={doc.settings.expert_mode} on_changed={refresh} />
              <SettingsForm settings={doc.settings} intervals={doc.intervals} on_saved={refresh} />
              <ErrorReportCard />
            </div>
          </>
        )}
      </main>
    </>
  );
}
