// The state document is asked for as soon as the bundle runs (and index.html preloads it),
// before Preact renders, so the request overlaps with building the page; the first load takes this answer.
import { api_get_preloaded } from './api';
import type { StateDocument } from './types';

let early: Promise<StateDocument> | null = api_get_preloaded<StateDocument>('/api/state');
// A failure is handled by whoever takes the promise; avoid an unhandled rejection meanwhile.
early.catch(() => undefined);

export function take_early_state(): Promise<StateDocument> | null {
  const mine = early;
  early = null;
  return mine;
}
