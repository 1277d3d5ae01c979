// Loads the state document, hands its token to the API client and offers a reload
// that every action calls after it changed something on the service.
import { useCallback, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { api_get, message_of, set_token } from './api';
import { take_early_state } from './early_state';
import type { StateDocument } from './types';

export interface AppState {
  doc: StateDocument | null;
  error: string;
  loading: boolean;
  reload: () => Promise<StateDocument | null>;
  replace: (change: (doc: StateDocument) => StateDocument) => void;
}

export function use_app_state(): AppState {
  const [doc, set_doc] = useState<StateDocument | null>(null);
  const [error, set_error] = useState('');
  const [loading, set_loading] = useState(true);
  const generation = useRef(0);

  // Only the newest of overlapping loads may replace the document.
  const reload = useCallback(async () => {
    const mine = ++generation.current;
    set_loading(true);
    try {
      const fresh = await (take_early_state() ?? api_get<StateDocument>('/api/state'));
      if (mine !== generation.current) return null;
      set_token(fresh.csrf_token);
      set_doc(fresh);
      set_error('');
      return fresh;
    } catch (failure) {
      if (mine === generation.current) set_error(message_of(failure));
      return null;
    } finally {
      if (mine === generation.current) set_loading(false);
    }
  }, []);

  const replace = useCallback((change: (doc: StateDocument) => StateDocument) => {
    set_doc((current) => (current ? change(current) : current));
  }, []);

  // A layout effect: the first load must not wait a frame for the early answer.
  useLayoutEffect(() => {
    void reload();
  }, [reload]);

  return { doc, error, loading, reload, replace };
}
