// First start with logins of the booking portal already in the credential store. This
// system's secret store is never searched for them, so the page shows only the form;
// the offer that Windows' listing gives for the same entries is then put into the state
// document to drive the page's "Übernehmen" path. Passwords never reach the page.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  DEMO_USER, DESKTOP, PHONE, axe_violations, demo_scenario, launch_browser, new_context, screenshot,
  sideways_overflow, start_stack, store_keyring_credential, watch_page_faults,
} from './harness.mjs';

const BOOKING_TARGET = 'Quellmar-Persoenliches-Konto';
const PLANTED_PASSWORD = 'Probe-Geheimnis-Nicht-Zeigen';
const PLANTED = [
  { target: 'MeineFaehre-Privat', username: DEMO_USER },
  // A long address without a hyphen, where a phone line has no break chance.
  { target: 'MeineFaehre-Familienkonto-Nordfriesland', username: 'vorname.nachname.doppelname@familienbetriebbeispiel.example.org' },
  { target: 'Quellmar-Reisekonto', username: 'zweite.person@example.org' },
  // Not personal: a service word, the schedule target, a user name without "@".
  { target: 'MeineFaehre-Service', username: 'dienst.konto@example.org' },
  { target: 'Quellmar-Fahrplankonto', username: 'fahrplan.konto@example.org' },
  { target: 'MeineFaehre-Ohne-Adresse', username: 'reisende' },
];
// What the Windows listing offers for PLANTED, in its order (by user name).
const OFFER = PLANTED.slice(0, 3);
const EXCLUDED = PLANTED.slice(3);
const UNAVAILABLE = 'Der ausgewählte Windows-Kennworteintrag ist nicht mehr verfügbar.';

let stack;
let browser;
let page;
let faults;

before(async () => {
  stack = await start_stack(demo_scenario());
  for (const { target, username } of PLANTED) await store_keyring_credential(target, username, PLANTED_PASSWORD);
  browser = await launch_browser();
  // Without the worker every /api/ request of the page passes page.route.
  page = await (await new_context(browser, DESKTOP, { serviceWorkers: 'block' })).newPage();
  faults = watch_page_faults(page);
});

after(async () => {
  await browser?.close();
  await stack?.stop();
});

const setup_card = () => page.locator('section.card--setup');
const offered = () => setup_card().locator('li.candidate');
// Each button names its entry's user name to screen readers.
const take_button = (username) => setup_card().getByRole('button', { name: username }).filter({ hasText: 'Übernehmen' });

async function state() {
  const answer = await fetch(`${stack.base_url}/api/state`);
  assert.equal(answer.status, 200);
  return answer.json();
}

async function page_text() {
  return `${await page.locator('body').innerText()}\n${await page.content()}`;
}

// The state document as the service sends it, with OFFER while the account is incomplete.
async function offer_in_state() {
  await page.route('**/api/state', async (route) => {
    const answer = await route.fetch();
    const doc = await answer.json();
    if (!doc.account_setup.complete) doc.account_setup.credential_candidates = OFFER;
    await route.fulfill({ response: answer, json: doc });
  });
}

test('the planted logins are not offered here: the setup card shows only the form', async () => {
  assert.deepEqual((await state()).account_setup, { complete: false, credential_candidates: [] });
  await page.goto(stack.base_url);
  await page.getByRole('heading', { name: 'Buchungskonto einrichten' }).waitFor();
  assert.equal(await setup_card().getByRole('heading', { name: 'Gefundene Zugänge' }).count(), 0);
  assert.equal(await setup_card().getByRole('button', { name: /Übernehmen/ }).count(), 0);
  const text = await page_text();
  for (const { target, username } of PLANTED) {
    assert.ok(!text.includes(target) && !text.includes(username), `${target} is not shown`);
  }
  assert.ok(!text.includes(PLANTED_PASSWORD));
});

test('an offer lists user name and target per entry, and the card passes the accessibility rules', async () => {
  await offer_in_state();
  await page.reload();
  await setup_card().getByRole('heading', { name: 'Gefundene Zugänge' }).waitFor();
  assert.deepEqual(await offered().locator('strong').allInnerTexts(), OFFER.map(({ username }) => username));
  assert.deepEqual(await offered().locator('small').allInnerTexts(), OFFER.map(({ target }) => `(${target})`));
  for (const { username } of OFFER) assert.equal(await take_button(username).count(), 1, username);
  const text = await page_text();
  for (const { target } of EXCLUDED) assert.ok(!text.includes(target), `${target} is not shown`);
  assert.ok(!text.includes(PLANTED_PASSWORD));
  assert.deepEqual(await axe_violations(page, 'section.card--setup'), []);
  await screenshot(page, 'desktop-setup-candidates');

  await page.setViewportSize(PHONE);
  assert.deepEqual(await sideways_overflow(page), [], 'a long user name does not make the phone page scroll sideways');
  await screenshot(page, 'phone-setup-candidates');
  await page.setViewportSize(DESKTOP);
});

test('the service refuses the import of an entry it does not offer, the card tells it in place', async () => {
  let imported = false;
  const [request, reread] = await Promise.all([
    page.waitForRequest((sent) => sent.url().endsWith('/api/credentials/import')).then((sent) => {
      imported = true;
      return sent;
    }),
    // The offer is read anew: the refused entry may be gone from the store.
    page.waitForRequest((sent) => imported && new URL(sent.url()).pathname === '/api/state'),
    take_button(DEMO_USER).click(),
  ]);
  assert.deepEqual(request.postDataJSON(), { source_target: 'MeineFaehre-Privat' });
  assert.equal(request.headers()['x-faehre-token'], (await state()).csrf_token);
  assert.equal(reread.method(), 'GET');
  await setup_card().getByRole('alert').filter({ hasText: UNAVAILABLE }).waitFor();
  // Still offered here: this test adds the offer to every state document.
  assert.equal(await offered().count(), OFFER.length, 'the offer stays');
  assert.equal((await state()).account_setup.complete, false);
});

test('a successful import completes the account and the setup card goes away', async () => {
  // What the import does where the listing works: the entry is copied to the booking target.
  await page.route('**/api/credentials/import', async (route) => {
    const chosen = OFFER.find(({ target }) => target === route.request().postDataJSON().source_target);
    await store_keyring_credential(BOOKING_TARGET, chosen.username, PLANTED_PASSWORD);
    await route.fulfill({ json: { imported: true, booking_username: chosen.username } });
  });
  const second = OFFER[1];
  await take_button(second.username).click();
  await setup_card().waitFor({ state: 'detached' });
  await page.getByTestId('live-region').filter({ hasText: `Zugang ${second.username} übernommen.` }).waitFor();
  await page.getByText('Ein Kennwort ist gespeichert.').waitFor();
  // The card had the focus; it goes on to the next step instead of the page body.
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'read-online-button');

  const doc = await state();
  assert.deepEqual(doc.account_setup, { complete: true, credential_candidates: [] });
  assert.equal(doc.settings.booking_username, second.username);
  assert.equal(doc.settings.password_saved, true);
  assert.equal(await page.locator('#settings-password').inputValue(), '');
  assert.ok(!(await page_text()).includes(PLANTED_PASSWORD));
  assert.deepEqual(faults, []);
});
