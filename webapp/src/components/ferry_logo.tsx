// The app's ferry mark drawn inline, so the header needs neither an emoji font nor a request.
export function FerryLogo() {
  return (
    <svg class="ferry-logo" viewBox="0 0 512 512" width="40" height="40" aria-hidden="true" focusable="false">
      <rect width="512" height="512" rx="96" fill="#ffffff" fill-opacity="0.12" />
      <polygon points="112,300 400,300 368,360 144,360" fill="#ffffff" />
      <rect x="176" y="236" width="144" height="64" fill="#ffffff" />
      <rect x="280" y="192" width="26" height="44" fill="#f2a541" />
      <path d="M104 388q38 -22 76 0t76 0t76 0t76 0M104 420q38 -22 76 0t76 0t76 0t76 0" fill="none" stroke="#7fd1e8" stroke-width="14" stroke-linecap="round" />
    </svg>
  );
}
