// The installed service worker serves the application shell, also without the service,
// and never answers an /api/ request from its cache.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { demo_scenario, launch_browser, new_context, start_stack, watch_page_faults } from './harness.mjs';

let stack;
let base_url;
let browser;
let context;
let page;
let faults;
const answers = [];

before(async () => {
  stack = await start_stack(demo_scenario());
  base_url = stack.base_url;
  browser = await launch_browser();
  context = await new_context(browser);
  page = await context.newPage();
  faults = watch_page_faults(page);
  page.on('response', (response) => answers.push({ url: new URL(response.url()).pathname, from_worker: response.fromServiceWorker() }));
});

after(async () => {
  await browser?.close();
  await stack?.stop();
});

const setup_heading = () => page.getByRole('heading', { name: 'Buchungskonto einrichten' });

test('the service worker takes over the page after its first visit', async () => {
  await page.goto(base_url);
  await setup_heading().waitFor();
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  await setup_heading().waitFor();
  assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true);
});

test('the shell comes from the worker, every /api/ answer from the service', async () => {
  answers.length = 0;
  await page.reload();
  await setup_heading().waitFor();
  const shell = answers.filter((answer) => answer.url === '/' || answer.url.startsWith('/assets/'));
  assert.ok(shell.length >= 2 && shell.every((answer) => answer.from_worker), JSON.stringify(shell));
  const api = answers.filter((answer) => answer.url.startsWith('/api/'));
  assert.ok(api.length >= 1);
  assert.deepEqual(api.filter((answer) => answer.from_worker), []);

  const cached = await page.evaluate(async () => {
    const urls = [];
    for (const name of await caches.keys()) {
      for (const request of await (await caches.open(name)).keys()) urls.push(new URL(request.url).pathname);
    }
    return urls;
  });
  assert.ok(cached.some((url) => url.startsWith('/assets/')), 'the shell is cached');
  assert.deepEqual(cached.filter((url) => url.startsWith('/api/')), []);
});

test('an /api/ address opened in the browser is answered by the service, a deep link by the shell', async () => {
  const health = await page.goto(`${base_url}/api/health`);
  assert.equal(health.fromServiceWorker(), false);
  assert.deepEqual(await health.json(), { ok: true, version: '2.9.5' });

  await page.goto(`${base_url}/fahrten/morgen`);
  await setup_heading().waitFor();
});

test('without the service the shell still starts and says the service does not answer', async () => {
  await stack.stop();
  stack = undefined;
  await page.goto(base_url);
  await page.getByRole('alert').filter({ hasText: 'Der lokale Quellmar-Dienst antwortet nicht.' }).waitFor();
  await page.getByRole('button', { name: 'Erneut versuchen' }).waitFor();
  assert.deepEqual(faults, []);
});

