// The page's polite live region; it repeats a message even when the same text comes twice.
import { useEffect, useState } from 'preact/hooks';
import { listen_announcements } from '../lib/announce';

export function LiveRegion() {
  const [message, set_message] = useState('');
  useEffect(() => listen_announcements((text) => {
    set_message('');
    window.setTimeout(() => set_message(text), 50);
  }), []);
  return <div class="visually-hidden" role="status" aria-live="polite" aria-atomic="true" data-testid="live-region">{message}</div>;
}
