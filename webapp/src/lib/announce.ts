// Messages for the page's single polite live region: job progress, a departure that
// became free and results of actions are read out without moving the focus.
type Listener = (message: string) => void;

const listeners = new Set<Listener>();

export function announce(message: string): void {
  for (const listener of listeners) listener(message);
}

export function listen_announcements(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
