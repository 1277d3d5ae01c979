// The traveller's way through the page against the real program and the operator
// simulator: first start, account setup, reading bookings, refreshing one, wishing a
// sold-out departure, the check job, a client check that frees the wish, error report.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, test } from 'node:test';
import {
  DEMO_PASSWORD, DEMO_USER, DESKTOP, PHONE, axe_violations, demo_scenario, launch_browser,
  new_context, screenshot, sideways_overflow, start_stack, watch_page_faults,
} from './harness.mjs';

// The demo account's outward crossing is booked for 8:15 three days ahead; 16:15 that day is sold out.
const SOLD_OUT = { date: '+3', origin: 'DEDAG', destination: 'DEWYK', departure: '16:15' };
const BOOKED_HEADING = '8:15 Dagebüll → Wyk / Föhr';

let stack;
let browser;
let page;
let faults;

before(async () => {
  stack = await start_stack(demo_scenario([{ ...SOLD_OUT, status: 'OVB' }]));
  browser = await launch_browser();
  page = await (await new_context(browser, DESKTOP)).newPage();
  faults = watch_page_faults(page);
});

after(async () => {
  await browser?.close();
  await stack?.stop();
});

const booked_card = () => page.locator('[data-testid=booking]')
  .filter({ has: page.getByRole('heading', { name: BOOKED_HEADING }) });
const sold_out_row = () => booked_card().locator('[data-testid=departure][data-departure="16:15"]');
const wish_button = () => sold_out_row().getByRole('button', { name: /Vormerken|Vorgemerkt/ });

test('first start offers the account setup and passes the accessibility rules', async () => {
  await page.goto(stack.base_url);
  await page.getByRole('heading', { name: 'Buchungskonto einrichten' }).waitFor();
  assert.match(await page.locator('.app-header__meta').innerText(), /Version 2\.9\.5 · Heute: (Mo|Di|Mi|Do|Fr|Sa|So) \d\d\.\d\d\.\d{4}/);
  assert.deepEqual(await axe_violations(page), []);
  await screenshot(page, 'desktop-first-start');
});

test('the account setup stores the credential and the access test sees the bookings', async () => {
  await page.getByLabel('Benutzername (E-Mail)').first().fill(DEMO_USER);
  await page.locator('#setup-password').fill(DEMO_PASSWORD);
  await page.getByRole('button', { name: 'Zugang speichern' }).click();
  await page.getByRole('heading', { name: 'Buchungskonto einrichten' }).waitFor({ state: 'detached' });
  await page.getByText('Ein Kennwort ist gespeichert.').waitFor();
  assert.equal(await page.locator('#settings-password').inputValue(), '', 'the password is never pre-filled');

  await page.getByRole('button', { name: 'Zugang testen' }).click();
  await page.getByTestId('credential-test-result').waitFor();
  assert.match(await page.getByTestId('credential-test-result').innerText(), /^Zugang in Ordnung: \d+ Buchungen gesehen/);

  await page.getByRole('button', { name: 'Kennwort anzeigen' }).click();
  await page.locator('#revealed-password').filter({ hasText: DEMO_PASSWORD }).waitFor();
  await page.getByLabel('Vergangene Tage anzeigen').focus();
  await page.locator('#revealed-password').filter({ hasText: DEMO_PASSWORD }).waitFor({ state: 'detached' });
  assert.equal(await page.locator('#revealed-password').innerText(), '', 'leaving the settings hides the password');
});

test('reading bookings online lists the booked days, a second read comes from the store', async () => {
  await page.getByRole('button', { name: 'Buchungen online lesen' }).click();
  const result = page.getByTestId('read-online-result');
  await result.filter({ hasText: 'online gelesen' }).waitFor();
  await booked_card().waitFor();
  assert.ok(await page.locator('.day').count() >= 3, 'bookings are grouped by several days');
  assert.match(await page.locator('.day__title').first().innerText(), /^(Mo|Di|Mi|Do|Fr|Sa|So) \d\d\.\d\d\.\d{4}/);

  await page.getByRole('button', { name: 'Buchungen online lesen' }).click();
  await result.filter({ hasText: 'aus dem Speicher' }).waitFor();
});

test('a booking refresh loads its departures, a second one is refused as too recent', async () => {
  const card = booked_card();
  await card.getByRole('button', { name: /Aktualisieren/ }).click();
  await card.getByText('Fahrplan online aktualisiert.').waitFor();
  assert.match(await card.locator('.booking__fresh').innerText(), /^Stand: \d\d\.\d\d\.\d{4} um \d\d:\d\d Uhr/);
  assert.ok(await card.locator('[data-testid=departure]').count() > 1);
  await card.locator('.departure--booked').getByText('Ihre Fahrt').waitFor();

  await card.getByRole('button', { name: /Aktualisieren/ }).click();
  await card.getByText('Daten jünger als 10 Minuten – aus dem Speicher.').waitFor();
});

test('a sold-out departure is wished and un-wished, the wish list follows', async () => {
  await sold_out_row().getByText('ausgebucht').waitFor();
  assert.equal(await wish_button().getAttribute('aria-pressed'), 'false');

  await wish_button().click();
  await sold_out_row().locator('button[aria-pressed="true"]').waitFor();
  await page.getByTestId('wish').filter({ hasText: '16:15' }).waitFor();

  await wish_button().click();
  await sold_out_row().locator('button[aria-pressed="false"]').waitFor();
  await page.getByTestId('wish').waitFor({ state: 'detached' });

  await wish_button().click();
  await sold_out_row().locator('button[aria-pressed="true"]').waitFor();
  assert.deepEqual(await axe_violations(page), []);
  await screenshot(page, 'desktop-bookings');
});

test('the check job runs to completion and its progress bar is seen moving', async () => {
  // Every value the progress bar shows is recorded in the page as it changes.
  await page.evaluate(() => {
    window.progress_seen = [];
    new MutationObserver(() => {
      const bar = document.querySelector('#check-progress');
      if (bar) window.progress_seen.push(Number(bar.getAttribute('value')));
    }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['value'] });
  });
  await page.getByRole('button', { name: 'Alle Fahrpläne prüfen' }).click();
  await page.getByTestId('check-job-result').waitFor({ timeout: 120_000 });
  const seen = await page.evaluate(() => window.progress_seen);
  assert.ok(seen.some((value) => value > 0 && value < 100), `intermediate progress seen: ${seen.join(', ')}`);
  assert.equal(seen.at(-1), 100);
  assert.match(await page.getByTestId('check-job-result').innerText(), /^Prüfung abgeschlossen: \d+ Tagesfahrpläne/);
});

test('a client check run turns the wish free and the page shows it after reload', async () => {
  await stack.set_scenario(demo_scenario([{ ...SOLD_OUT, status: 'OK' }]));
  const run = await stack.run_client_check();
  assert.equal(run.code, 0, run.output);

  await page.reload();
  await sold_out_row().getByText('Wieder frei!').waitFor();
  await sold_out_row().locator('.badge--free').waitFor();
  assert.deepEqual(await axe_violations(page), []);
});

test('expert mode shows the client check run in the table of task runs', async () => {
  await page.getByLabel(/Expertenmodus/).check();
  await page.getByRole('button', { name: 'Speichern' }).click();
  const runs = page.getByRole('region', { name: 'Letzte Prüfläufe' });
  await runs.waitFor();
  assert.equal(await runs.locator('tbody tr').count(), 1);
  assert.match(await runs.locator('tbody tr').first().innerText(), /erfolgreich|fehlgeschlagen/);
});

test('the calendar download holds one Berlin-time event per listed journey', async () => {
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: 'Kalender (.ics)' }).click(),
  ]);
  assert.equal(download.suggestedFilename(), 'quellmar-fahrten.ics');
  const text = await readFile(await download.path(), 'utf8');
  const journeys = await page.locator('[data-testid=booking]').count();
  assert.equal(text.match(/^BEGIN:VEVENT\r$/gm)?.length, journeys);
  assert.ok(text.split('\n').slice(0, -1).every((line) => line.endsWith('\r')), 'lines end in CRLF');
  assert.match(text, /^DTSTART;TZID=Europe\/Berlin:\d{8}T081500\r$/m);
  assert.match(text, /^SUMMARY:Fähre Dagebüll → Wyk \/ Föhr\r$/m);
});

test('a failed call shows the service message in place and reaches the error log', async () => {
  // Without the Windows task scheduler the service refuses to install the task.
  const [report] = await Promise.all([
    page.waitForRequest((request) => request.url().endsWith('/api/errors/log')),
    page.getByRole('button', { name: 'Einrichten' }).click(),
  ]);
  const alert = page.locator('section', { has: page.locator('#task-title') }).getByRole('alert');
  const shown = (await alert.locator('span').last().innerText()).trim();
  assert.ok(shown.length > 0);
  assert.ok(report.postDataJSON().message.endsWith(shown), report.postData());
  assert.equal(report.headers()['x-faehre-token']?.length, 43);
});

test('a script error of the page is reported to the error log', async () => {
  const [report] = await Promise.all([
    page.waitForRequest((request) => request.url().endsWith('/api/errors/log')),
    page.evaluate(() => { setTimeout(() => { throw new Error('Testfehler im Skript'); }); }),
  ]);
  assert.match(report.postDataJSON().message, /^Skriptfehler: .*Testfehler im Skript/);
});

test('the error report tells where the report is or that it is attached', async () => {
  await page.getByRole('button', { name: 'Fehlerbericht senden' }).click();
  const result = page.getByTestId('error-report-result');
  await result.waitFor();
  assert.match(await result.innerText(), /angehängt|liegt unter \S+/);
});

test('the phone layout passes the accessibility rules and the page caused no faults', async () => {
  await page.setViewportSize(PHONE);
  await page.reload();
  await booked_card().waitFor();
  assert.deepEqual(await sideways_overflow(page), [], 'nothing makes the phone page scroll sideways');
  assert.deepEqual(await axe_violations(page), []);
  await screenshot(page, 'phone-bookings');
  await page.emulateMedia({ colorScheme: 'dark' });
  assert.deepEqual(await axe_violations(page), []);
  await screenshot(page, 'phone-bookings-dark');
  assert.deepEqual(faults.filter((fault) => !fault.includes('Testfehler im Skript')), []);
});
