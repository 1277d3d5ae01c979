// A new front end is installed beside the running one and waits: the page offers the
// switch in a banner, "Später" puts it off, "Jetzt aktualisieren" lets the new worker
// take over and reloads the page. Served from a copy of the front end whose sw.js changes,
// found once when the page is opened again, once by an update check of the open page and
// once by the page's own hourly check.
import assert from 'node:assert/strict';
import { appendFile, cp, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  STATIC_ROOT, axe_violations, demo_scenario, launch_browser, new_context, start_stack, watch_page_faults,
} from './harness.mjs';

const NEW_VERSION = 'Eine neue Version von Quellmar ist bereit.';
// Makes a new worker's bytes differ and lets the test tell the workers apart.
function mark_new_worker(mark) {
  return appendFile(join(static_copy, 'sw.js'), `\nself.quellmar_test_mark = ${JSON.stringify(mark)};\n`);
}

let static_copy;
let stack;
let browser;
let context;
let page;
let faults;

before(async () => {
  static_copy = await mkdtemp(join(tmpdir(), 'quellmar-static-'));
  await cp(STATIC_ROOT, static_copy, { recursive: true });
  stack = await start_stack(demo_scenario(), { static_root: static_copy });
  browser = await launch_browser();
  context = await new_context(browser);
  page = await context.newPage();
  faults = watch_page_faults(page);
});

after(async () => {
  await browser?.close();
  await stack?.stop();
  if (static_copy) await rm(static_copy, { recursive: true, force: true });
});

const setup_heading = () => page.getByRole('heading', { name: 'Buchungskonto einrichten' });
const banner = () => page.getByRole('status').filter({ hasText: NEW_VERSION });

// States of the registration's workers as the page sees them.
function workers() {
  return page.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    return {
      active: registration?.active?.state ?? null,
      waiting: registration?.waiting?.state ?? null,
      controlled: navigator.serviceWorker.controller !== null,
    };
  });
}

// The marks of the running service workers whose state is `state`.
async function marks_of_workers(state) {
  const marks = [];
  for (const worker of context.serviceWorkers()) {
    try {
      const [mark, current] = await worker.evaluate(() => [self.quellmar_test_mark ?? null, self.serviceWorker.state]);
      if (current === state) marks.push(mark);
    } catch {
      // a redundant worker that stopped meanwhile
    }
  }
  return marks;
}

test('the first visit installs the worker and shows no update banner', async () => {
  await page.goto(stack.base_url);
  await setup_heading().waitFor();
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  await setup_heading().waitFor();
  assert.deepEqual(await workers(), { active: 'activated', waiting: null, controlled: true });
  assert.equal(await banner().count(), 0);
});

// Clicks "Jetzt aktualisieren" and waits for the page that the new worker controls.
async function update_now() {
  await page.evaluate(() => { window.quellmar_before_update = true; });
  await Promise.all([
    page.waitForEvent('load'),
    banner().getByRole('button', { name: 'Jetzt aktualisieren' }).click(),
  ]);
  await setup_heading().waitFor();
  assert.equal(await page.evaluate(() => window.quellmar_before_update ?? false), false, 'the page was loaded anew');
  assert.deepEqual(await workers(), { active: 'activated', waiting: null, controlled: true });
  assert.equal(await banner().count(), 0);
}

test('a changed worker found on the next visit waits, the banner offers it; "Später" hides the banner', async () => {
  await mark_new_worker('zweite Fassung');
  await page.reload();
  await setup_heading().waitFor();
  await banner().waitFor();
  assert.deepEqual(await workers(), { active: 'activated', waiting: 'installed', controlled: true });
  assert.deepEqual(await axe_violations(page), []);
  await page.emulateMedia({ colorScheme: 'dark' });
  assert.deepEqual(await axe_violations(page), []);
  await page.emulateMedia({ colorScheme: 'light' });

  await banner().getByRole('button', { name: 'Später' }).click();
  await banner().waitFor({ state: 'detached' });
  assert.equal((await workers()).waiting, 'installed', 'the new worker still waits');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'main', 'the focus goes on to the content');
});

test('on the visit after "Später" the banner is back, and "Jetzt aktualisieren" lets the new worker take over', async () => {
  await page.reload();
  await setup_heading().waitFor();
  await banner().waitFor();
  assert.deepEqual(await marks_of_workers('activated'), [null]);
  await update_now();
  assert.deepEqual(await marks_of_workers('activated'), ['zweite Fassung']);
});

test('an update check of the open page finds the next worker and offers it without a reload', async () => {
  await mark_new_worker('dritte Fassung');
  await page.evaluate(() => { window.quellmar_before_update = true; });
  await page.evaluate(async () => { await (await navigator.serviceWorker.getRegistration()).update(); });
  await banner().waitFor();
  assert.equal(await page.evaluate(() => window.quellmar_before_update ?? false), true, 'the page was not reloaded');
  await update_now();
  assert.deepEqual(await marks_of_workers('activated'), ['dritte Fassung']);
  assert.deepEqual(faults, []);
});

test('a page left open checks for a new version by itself every hour', async () => {
  const clocked = await context.newPage();
  await clocked.clock.install();
  await clocked.goto(stack.base_url);
  await clocked.getByRole('heading', { name: 'Buchungskonto einrichten' }).waitFor();
  await clocked.waitForFunction(async () => (await navigator.serviceWorker.getRegistration())?.active != null);
  // The browser checks for a new worker by itself shortly after a page opens (after a
  // short delay of its own); that check must see the old bytes.
  await new Promise((resolve) => setTimeout(resolve, 3000));
  await clocked.evaluate(async () => { await (await navigator.serviceWorker.getRegistration()).update(); });
  await mark_new_worker('vierte Fassung');
  const offered = clocked.getByRole('status').filter({ hasText: NEW_VERSION });
  await clocked.clock.runFor('59:00');
  await new Promise((resolve) => setTimeout(resolve, 2000));
  assert.equal(await offered.count(), 0, 'no check before the hour is up');
  await clocked.clock.runFor('01:00');
  await offered.waitFor();
  await clocked.close();
});
