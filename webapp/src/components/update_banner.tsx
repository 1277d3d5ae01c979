// A new version of the page waits until the user agrees to switch, so nothing
// reloads in the middle of an action.
import { useRegisterSW } from 'virtual:pwa-register/preact';

// A page left open for days still learns of a new version.
export const UPDATE_CHECK_INTERVAL_MS = 60 * 60 * 1000;

export function UpdateBanner() {
  const { needRefresh: [need_refresh, set_need_refresh], updateServiceWorker } = useRegisterSW({
    onRegisteredSW(_url, registration) {
      if (!registration) return;
      window.setInterval(() => {
        // Offline or the service gone: the next round tries again.
        registration.update().catch(() => undefined);
      }, UPDATE_CHECK_INTERVAL_MS);
    },
  });
  if (!need_refresh) return null;
  const later = () => {
    // The focus would fall to the page body with the banner; the content is where the user goes on.
    document.getElementById('main')?.focus();
    set_need_refresh(false);
  };
  return (
    <div class="update-banner" role="status">
      <span>Eine neue Version von Quellmar ist bereit.</span>
      <button type="button" class="button button--primary" onClick={() => void updateServiceWorker(true)}>Jetzt aktualisieren</button>
      <button type="button" class="button button--quiet" onClick={later}>Später</button>
    </div>
  );
}
