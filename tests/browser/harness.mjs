// Starts what a browser test needs: the operator simulator with the test's own scenario,
// Quellmar on a free loopback port with a fresh data root and the built front end, and
// Chromium through playwright-core (installed with the front end's packages).
import { spawn } from 'node:child_process';
import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const require_webapp = createRequire(join(REPO, 'webapp/package.json'));
export const { chromium } = require_webapp('playwright-core');
export const AxeBuilder = require_webapp('@axe-core/playwright').default;

export const DEMO_USER = 'demo@quellmar.example';
export const DEMO_PASSWORD = 'Fähre-Demo-2026';
export const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'];

const BINARY = process.env.QUELLMAR_BINARY ?? join(REPO, 'build/quellmar');
const SIMULATOR = process.env.QUELLMAR_GATEWAY_SIM ?? join(dirname(BINARY), 'quellmar-gateway-sim');
export const STATIC_ROOT = process.env.QUELLMAR_STATIC_ROOT ?? join(REPO, 'webapp/dist-static');
const CHROMIUM = process.env.QUELLMAR_CHROMIUM ?? '/usr/bin/chromium';
export const ARTIFACTS = process.env.QUELLMAR_BROWSER_ARTIFACTS ?? join(tmpdir(), 'quellmar-browser-artifacts');

// The credential store must never be the user's own keyring.
export function require_private_keyring() {
  if (process.env.QUELLMAR_TEST_KEYRING !== '1') {
    throw new Error('Browsertests laufen nur in einer privaten Schlüsselbund-Sitzung: bash tests/browser/run.sh');
  }
}

function free_port() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

// Resolves with the first capture of each pattern once all have appeared on stdout.
function wait_for_lines(child, patterns, name) {
  return new Promise((done, fail) => {
    let text = '';
    const found = new Map();
    const check = () => {
      for (const [key, pattern] of Object.entries(patterns)) {
        const match = pattern.exec(text);
        if (match) found.set(key, match[1]);
      }
      if (found.size === Object.keys(patterns).length) done(Object.fromEntries(found));
    };
    child.stdout.on('data', (chunk) => { text += chunk; check(); });
    child.once('exit', (code) => fail(new Error(`${name} endete vorzeitig (Status ${code}): ${text}`)));
  });
}

async function wait_for_health(url, child) {
  let exited = false;
  child.once('exit', () => { exited = true; });
  for (let attempt = 0; attempt < 200 && !exited; attempt++) {
    try {
      const answer = await fetch(`${url}/api/health`);
      if (answer.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((done) => setTimeout(done, 100));
  }
  throw new Error('Quellmar ist nicht gestartet.');
}

function stop_child(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    child.once('exit', () => done());
    child.kill('SIGTERM');
  });
}

// One credential as the service lays it out in the secret store: the user name under the
// account "__username__", the password under the user name. The secret goes through stdin only.
function store_secret_item(service, account, label, secret) {
  return new Promise((done, fail) => {
    const tool = spawn('secret-tool', ['store', `--label=${label}`, 'service', service, 'username', account],
      { stdio: ['pipe', 'ignore', 'pipe'] });
    let complaint = '';
    tool.stderr.on('data', (chunk) => { complaint += chunk; });
    tool.once('error', fail);
    tool.once('exit', (code) => (code === 0 ? done() : fail(new Error(`secret-tool endete mit Status ${code}: ${complaint}`))));
    tool.stdin.end(secret);
  });
}

export async function store_keyring_credential(target, user_name, password) {
  require_private_keyring();
  const service = `Ostrevan.Quellmar:${target}`;
  const label = `Quellmar: ${target}`;
  await store_secret_item(service, user_name, label, password);
  await store_secret_item(service, '__username__', label, user_name);
}

export function demo_scenario(overrides = []) {
  return {
    seed: 2026,
    sold_out_percent: 0,
    accounts: [{ name: DEMO_USER, password: DEMO_PASSWORD, client_number: '4711023', bookings: 'demo' }],
    overrides,
    faults: {},
  };
}

// Another static root (a changed copy of the front end) is given as options.static_root.
export async function start_stack(scenario, { static_root = STATIC_ROOT } = {}) {
  require_private_keyring();
  const root = await mkdtemp(join(tmpdir(), 'quellmar-browser-'));
  const data_root = join(root, 'data');
  await mkdir(data_root);
  const scenario_path = join(root, 'scenario.json');
  await writeFile(scenario_path, JSON.stringify(scenario));

  const simulator = spawn(SIMULATOR, [
    '--port', '0', '--admin-port', '0', '--scenario', scenario_path,
    '--ca-out', join(root, 'ca.pem'), '--journal', join(root, 'journal.jsonl'),
  ], { stdio: ['ignore', 'pipe', 'inherit'] });
  const urls = await wait_for_lines(simulator, {
    admin: /^Admin bereit: (http:\/\/\S+)$/m,
    gateway: /^Simulator bereit: (https:\/\/\S+)$/m,
  }, 'Der Gateway-Simulator');

  const env = {
    ...process.env,
    QUELLMAR_DATA_ROOT: data_root,
    QUELLMAR_STATIC_ROOT: static_root,
    QUELLMAR_GATEWAY_URL: urls.gateway,
    QUELLMAR_PORTAL_ORIGIN: urls.gateway,
    QUELLMAR_CA_FILE: join(root, 'ca.pem'),
  };
  const port = await free_port();
  const server = spawn(BINARY, ['--no-browser', '--port', String(port)], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  server.stdout.resume();
  const base_url = `http://127.0.0.1:${port}`;
  try {
    await wait_for_health(base_url, server);
  } catch (failure) {
    await stop_child(server);
    await stop_child(simulator);
    throw failure;
  }

  return {
    base_url,
    data_root,
    async set_scenario(next) {
      const answer = await fetch(`${urls.admin}/scenario`, { method: 'POST', body: JSON.stringify(next) });
      if (!answer.ok) throw new Error(`Szenario abgelehnt: ${await answer.text()}`);
    },
    run_client_check() {
      return new Promise((done, fail) => {
        const check = spawn(BINARY, ['--client-check'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
        let output = '';
        check.stdout.on('data', (chunk) => { output += chunk; });
        check.stderr.on('data', (chunk) => { output += chunk; });
        check.once('error', fail);
        check.once('exit', (code) => done({ code, output }));
      });
    },
    async stop() {
      await stop_child(server);
      await stop_child(simulator);
      await rm(root, { recursive: true, force: true });
    },
  };
}

export async function launch_browser() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox'] });
}

export const PHONE = { width: 390, height: 844 };
export const DESKTOP = { width: 1280, height: 900 };

export function new_context(browser, viewport = DESKTOP, extra = {}) {
  return browser.newContext({ locale: 'de-DE', timezoneId: 'Europe/Berlin', viewport, ...extra });
}

// Faults the page itself must never cause: script errors and CSP refusals.
export function watch_page_faults(page) {
  const faults = [];
  page.on('pageerror', (error) => faults.push(`Skriptfehler: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error' && /Content Security Policy|Refused to/i.test(message.text())) faults.push(message.text());
  });
  return faults;
}

// Elements that reach past the viewport's right edge, deepest first, to name the culprit.
export async function sideways_overflow(page) {
  return page.evaluate(() => {
    const limit = document.documentElement.clientWidth;
    const scrolls_itself = (element) => {
      for (let up = element.parentElement; up && up !== document.body; up = up.parentElement) {
        if (getComputedStyle(up).overflowX !== 'visible') return true;
      }
      return false;
    };
    return [...document.querySelectorAll('body *')]
      .filter((element) => element.getBoundingClientRect().right > limit + 1 && !scrolls_itself(element))
      .filter((element) => ![...element.children].some((child) => child.getBoundingClientRect().right > limit + 1))
      .map((element) => `${element.tagName.toLowerCase()}.${element.className} (${Math.round(element.getBoundingClientRect().right)} px)`);
  });
}

// The whole page, or only the part that the selector `within` names.
export async function axe_violations(page, within) {
  const builder = new AxeBuilder({ page }).withTags(AXE_TAGS);
  if (within) builder.include(within);
  const result = await builder.analyze();
  return result.violations.map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target.join(' ')).join(', ')}`);
}

// A full-page picture must show the cards that the page lays out only near the viewport.
export async function screenshot(page, name) {
  await mkdir(ARTIFACTS, { recursive: true });
  await page.addStyleTag({ content: '.booking { content-visibility: visible !important; }' });
  await page.screenshot({ path: join(ARTIFACTS, `${name}.png`), fullPage: true });
}
