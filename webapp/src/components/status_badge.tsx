// Status of a departure as text and shape, so it never depends on colour alone.
import { STATUS_TEXT, status_kind } from '../lib/format';

// The symbol comes from the style sheet (.badge--<kind>::before), hidden from screen
// readers there: one element per badge instead of two, in rows that appear by the hundred.
export function StatusBadge({ code, text }: { code: string; text?: string }) {
  const kind = status_kind(code);
  const label = kind === 'other' ? (text || code || STATUS_TEXT.other) : STATUS_TEXT[kind];
  return <span class={`badge badge--${kind}`}>{label}</span>;
}
