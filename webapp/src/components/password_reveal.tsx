// Shows the stored booking password only on an explicit click and hides it again as
// soon as the user leaves the account fields (focus moves on, the tab is hidden).
import { useEffect, useRef, useState } from 'preact/hooks';
import { api_post } from '../lib/api';
import { use_action } from '../lib/use_action';
import { InlineError } from './inline_error';

export function PasswordReveal() {
  const [shown, set_shown] = useState<string | null>(null);
  const action = use_action();
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (shown === null) return;
    const hide = () => set_shown(null);
    const on_visibility = () => { if (document.visibilityState === 'hidden') hide(); };
    // Focus anywhere outside the account fields counts as leaving them.
    const area: HTMLElement | null = box.current?.closest('fieldset') ?? box.current ?? null;
    const on_focus_in = (event: FocusEvent) => {
      if (!area || !area.contains(event.target as Node)) hide();
    };
    document.addEventListener('visibilitychange', on_visibility);
    window.addEventListener('pagehide', hide);
    document.addEventListener('focusin', on_focus_in);
    return () => {
      document.removeEventListener('visibilitychange', on_visibility);
      window.removeEventListener('pagehide', hide);
      document.removeEventListener('focusin', on_focus_in);
    };
  }, [shown]);

  const toggle = async () => {
    if (shown !== null) {
      set_shown(null);
      return;
    }
    const answer = await action.run(() => api_post<{ username: string; password: string }>('/api/credentials/reveal', {}));
    if (answer) set_shown(answer.password);
  };

  return (
    <div class="reveal" ref={box}>
      <button type="button" class="button button--quiet" aria-expanded={shown !== null} aria-controls="revealed-password"
        aria-disabled={action.busy} onClick={() => void toggle()}>
        {shown === null ? 'Kennwort anzeigen' : 'Kennwort verbergen'}
      </button>
      <output id="revealed-password" class="reveal__value mono" aria-live="polite">
        {shown === null ? '' : (shown || '(kein Kennwort gespeichert)')}
      </output>
      <InlineError message={action.error} />
    </div>
  );
}
