// A failed call's message right where the user acted, read out at once.
export function InlineError({ message }: { message: string }) {
  if (!message) return null;
  return (
    <p class="inline-error" role="alert">
      <span class="inline-error__icon" aria-hidden="true">!</span>
      <span>{message}</span>
    </p>
  );
}
