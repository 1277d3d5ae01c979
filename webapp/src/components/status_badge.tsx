// Status of a departure as text and shape, so it never depends on colour alone.
import { STATUS_TEXT, status_kind } from '../lib/format';

const SYMBOL = { free: '✓', sold_out: '✕', departed: '⊘', other: '?' } as const;

export function StatusBadge({ code, text }: { code: string; text?: string }) {
  const kind = status_kind(code);
  const label = kind === 'other' ? (text || code || STATUS_TEXT.other) : STATUS_TEXT[kind];
  return (
    <span class={`badge badge--${kind}`}>
      <span class="badge__symbol" aria-hidden="true">{SYMBOL[kind]}</span>
      {label}
    </span>
  );
}
