// When the control that had the focus leaves the page (a card or banner that
// goes away), the focus would fall to the page body and a keyboard or screen
// reader user would start over at the top.

// Focuses the element with `id` unless the user has moved on to something else.
export function focus_if_lost(id: string) {
  const active = document.activeElement;
  if (active && active !== document.body && active.isConnected) return;
  document.getElementById(id)?.focus();
}
