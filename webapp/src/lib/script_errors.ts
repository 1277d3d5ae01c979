// Script errors of the page reach the service's log like failed calls do, so an
// error report also covers faults that happened only in the browser.
import { report_error } from './api';

export function watch_script_errors(): void {
  window.addEventListener('error', (event) => {
    const where = event.filename ? ` (${event.filename}:${event.lineno}:${event.colno})` : '';
    report_error(`Skriptfehler: ${event.message || 'unbekannt'}${where}`);
  });
  window.addEventListener('unhandledrejection', (event) => {
    const reason = event.reason instanceof Error ? event.reason.message : String(event.reason);
    report_error(`Unbehandelter Fehler: ${reason}`);
  });
}
