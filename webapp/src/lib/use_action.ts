// One button's call: busy while it runs, and the service's message in place when it fails.
// A busy button stays focusable (aria-disabled, not disabled) so keyboard focus is not
// thrown back to the page's start; a second press while busy is ignored here.
import { useCallback, useRef, useState } from 'preact/hooks';
import { message_of } from './api';

export interface Action {
  busy: boolean;
  error: string;
  run: <T>(work: () => Promise<T>) => Promise<T | undefined>;
  clear: () => void;
}

export function use_action(): Action {
  const [busy, set_busy] = useState(false);
  const [error, set_error] = useState('');
  const running = useRef(false);
  const run = useCallback(async <T,>(work: () => Promise<T>) => {
    if (running.current) return undefined;
    running.current = true;
    set_busy(true);
    set_error('');
    try {
      return await work();
    } catch (failure) {
      set_error(message_of(failure));
      return undefined;
    } finally {
      running.current = false;
      set_busy(false);
    }
  }, []);
  const clear = useCallback(() => set_error(''), []);
  return { busy, error, run, clear };
}
