// A new version of the page waits until the user agrees to switch, so nothing
// reloads in the middle of an action.
import { useRegisterSW } from 'virtual:pwa-register/preact';

export function UpdateBanner() {
  const { needRefresh: [need_refresh, set_need_refresh], updateServiceWorker } = useRegisterSW();
  if (!need_refresh) return null;
  return (
    <div class="update-banner" role="status">
      <span>Eine neue Version von Quellmar ist bereit.</span>
      <button type="button" class="button button--primary" onClick={() => void updateServiceWorker(true)}>Jetzt aktualisieren</button>
      <button type="button" class="button button--quiet" onClick={() => set_need_refresh(false)}>Später</button>
    </div>
  );
}
