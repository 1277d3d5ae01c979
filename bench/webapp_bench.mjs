// Front-end benchmark: bytes the page ships (JS and CSS, raw and gzip) and the time from
// navigation to a rendered list of 50 bookings in headless Chromium, median of 10 cold loads.
// The built files are served by a small local server with a made-up state document, so
// only the page itself is measured. Reports PASS/MISS and always exits 0.
// Usage: node bench/webapp_bench.mjs (after scripts/build-webapp.sh); BENCH_BOOKINGS sets the count.
import { appendFileSync, readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const STATIC_ROOT = process.env.QUELLMAR_STATIC_ROOT ?? join(REPO, 'webapp/dist-static');
const { chromium } = createRequire(join(REPO, 'webapp/package.json'))('playwright-core');
const BOOKINGS = Number(process.env.BENCH_BOOKINGS ?? 50);
const LOADS = 10;
const TARGET_GZIP_KB = 60;
const TARGET_RENDER_MS = 300;
const CSP = "default-src 'self'; connect-src 'self'; img-src 'self' data:; font-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'; frame-ancestors 'none'";
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.png': 'image/png', '.webmanifest': 'application/manifest+json' };

function shipped_bytes() {
  let raw = 0;
  let gzip = 0;
  const assets = join(STATIC_ROOT, 'assets');
  for (const name of readdirSync(assets).filter((file) => /\.(js|css)$/.test(file))) {
    const bytes = readFileSync(join(assets, name));
    raw += bytes.length;
    gzip += gzipSync(bytes, { level: 9 }).length;
  }
  return { raw, gzip };
}

function state_document() {
  const today = new Date().toISOString().slice(0, 10);
  const sailing = (date, index) => ({
    id: index, travel_date: date, origin: 'DEDAG', destination: 'DEWYK',
    departure_time: `${String(6 + index * 2).padStart(2, '0')}:15`, arrival_time: `${String(7 + index * 2).padStart(2, '0')}:05`,
    duration_min: 50, vessel_code: 'UTH', vessel_name: 'Uthlande', voyage_number: `F30${10 + index}`,
    status_code: index % 4 === 1 ? 'OVB' : 'OK', status: index % 4 === 1 ? 'ausgebucht' : 'frei',
    last_changed_at: '', change_summary: '', fetched_at: `${today}T08:00:00+01:00`, source: 'bench',
  });
  const bookings = Array.from({ length: BOOKINGS }, (_, index) => {
    const day = new Date(Date.now() + Math.floor(index / 2) * 86_400_000).toISOString().slice(0, 10);
    return {
      id: index + 1, journey_key: `k${index}`, booking_number: `B-${index}`, departure_date: day, departure_time: '08:15',
      origin_name: 'Dagebüll', destination_name: 'Wyk / Föhr', status: 'Gebucht (online)', is_return: 0, active: 1,
      imported_at: `${today}T08:00:00+01:00`, source_types: 'online-readonly', source_labels: 'Online angezeigt',
      origin_code: 'DEDAG', destination_code: 'DEWYK',
      sailings: Array.from({ length: 8 }, (_, n) => sailing(day, n)), query_checked_at: `${today}T08:00:00+01:00`,
    };
  });
  return {
    app: { name: 'Quellmar', version: '2.9.5', installation_id: '00000000-0000-4000-8000-000000000000', today },
    csrf_token: 'x'.repeat(43), bookings, watches: [], tasks: [], task_runs: [],
    settings: { booking_username: 'bench@quellmar.example', password_saved: true, booking_history_days: 7, watch_interval_minutes: 1440,
      credential_source: 'Windows-Anmeldeinformationsverwaltung', credential_target: 'Quellmar-Persoenliches-Konto', expert_mode: false, for_me_mode: false },
    account_setup: { complete: true, credential_candidates: [] },
    intervals: [{ minutes: 1440, label: '1 Tag' }],
  };
}

function serve() {
  const state = JSON.stringify(state_document());
  const server = createServer((request, answer) => {
    const path = new URL(request.url, 'http://x').pathname;
    if (path === '/api/state') {
      answer.writeHead(200, { 'Content-Type': 'application/json; charset=utf-8', 'Cache-Control': 'no-store' });
      answer.end(state);
      return;
    }
    const file = join(STATIC_ROOT, path === '/' ? 'index.html' : path);
    try {
      const bytes = readFileSync(file);
      // The same caching as the service: index.html revalidated, everything else kept for a year.
      const cache = file.endsWith('index.html') ? 'no-cache' : 'public, max-age=31536000, immutable';
      answer.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream', 'Content-Security-Policy': CSP, 'Cache-Control': cache });
      answer.end(bytes);
    } catch {
      answer.writeHead(404);
      answer.end();
    }
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

// Runs in the page before its scripts: once the list holds every booking, the next frame
// is the one that shows it; the stamp is taken when that frame has been produced.
function stamp_rendered(count) {
  const observer = new MutationObserver(() => {
    if (document.querySelectorAll('[data-testid=booking]').length !== count) return;
    observer.disconnect();
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => { window.__rendered_at = performance.now(); };
      channel.port2.postMessage(0);
    });
  });
  observer.observe(document, { childList: true, subtree: true });
}

function print_profile(profile) {
  const self_ms = new Map();
  const by_id = new Map(profile.nodes.map((node) => [node.id, node]));
  profile.samples.forEach((id, index) => {
    const frame = by_id.get(id).callFrame;
    const key = `${frame.functionName || '(anonymous)'} ${frame.url.split('/').pop()}:${frame.lineNumber}`;
    self_ms.set(key, (self_ms.get(key) ?? 0) + (profile.timeDeltas[index] ?? 0) / 1000);
  });
  for (const [key, ms] of [...self_ms].sort((a, b) => b[1] - a[1]).slice(0, 25)) console.log(`${ms.toFixed(1).padStart(8)} ms  ${key}`);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const bytes = shipped_bytes();
// BENCH_SERVE_ONLY=1 only serves the measured page (with its made-up state) for a look in a browser.
if (process.env.BENCH_SERVE_ONLY) {
  const only = await serve();
  console.log(`http://127.0.0.1:${only.address().port}/`);
  await new Promise(() => {});
}
const server = await serve();
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({ executablePath: process.env.QUELLMAR_CHROMIUM ?? '/usr/bin/chromium', args: ['--no-sandbox'] });
const times = [];
const warm_times = [];
const phases = [];
for (let load = 0; load < LOADS; load++) {
  const context = await browser.newContext({ locale: 'de-DE', timezoneId: 'Europe/Berlin', serviceWorkers: 'block' });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  // The page stamps the time itself: polling from outside would add its own round trips
  // (an empty page measured that way already takes 200-400 ms here).
  await page.addInitScript(stamp_rendered, BOOKINGS);
  // BENCH_PROFILE=1 prints where the page's script time went in the last load (self time per function).
  const profiling = process.env.BENCH_PROFILE && load === LOADS - 1;
  if (profiling) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
    await cdp.send('Profiler.start');
  }
  const rendered_after_navigation = async () => {
    await page.goto(url, { waitUntil: 'commit' });
    await page.waitForFunction(() => window.__rendered_at !== undefined, null, { polling: 50 });
    return page.evaluate(() => window.__rendered_at);
  };
  times.push(await rendered_after_navigation());
  if (profiling) print_profile((await cdp.send('Profiler.stop')).profile);
  const metrics = Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  // BENCH_METRICS=1 prints Chromium's own CPU figures per load (script, layout, style).
  if (process.env.BENCH_METRICS) console.log(['ScriptDuration', 'LayoutDuration', 'RecalcStyleDuration', 'TaskDuration'].map((k) => `${k}=${(metrics[k] * 1000).toFixed(0)}ms`).join(' '));
  phases.push(await page.evaluate(() => ({
    dom_ready: performance.getEntriesByType('navigation')[0]?.domContentLoadedEventEnd ?? 0,
    state_loaded: performance.getEntriesByType('resource').find((entry) => entry.name.endsWith('/api/state'))?.responseEnd ?? 0,
  })));
  // The page opened again in the same browser: script and styles come from its cache,
  // as for a user who opens Quellmar every day.
  warm_times.push(await rendered_after_navigation());
  await context.close();
}
await browser.close();
server.close();

const gzip_kb = bytes.gzip / 1024;
const render_ms = median(times);
console.log(`shipped JS+CSS: ${(bytes.raw / 1024).toFixed(1)} KB raw, ${gzip_kb.toFixed(1)} KB gzip (target ≤ ${TARGET_GZIP_KB} KB) ${gzip_kb <= TARGET_GZIP_KB ? 'PASS' : 'MISS'}`);
console.log(`navigation to ${BOOKINGS} rendered bookings, new browser profile: median ${render_ms.toFixed(0)} ms, max ${Math.max(...times).toFixed(0)} ms over ${LOADS} loads (target ≤ ${TARGET_RENDER_MS} ms) ${render_ms <= TARGET_RENDER_MS ? 'PASS' : 'MISS'}`);
console.log(`navigation to ${BOOKINGS} rendered bookings, opened again (cached script and styles): median ${median(warm_times).toFixed(0)} ms, max ${Math.max(...warm_times).toFixed(0)} ms (target ≤ ${TARGET_RENDER_MS} ms) ${median(warm_times) <= TARGET_RENDER_MS ? 'PASS' : 'MISS'}`);
console.log(`  of the first load: page ready (DOMContentLoaded) median ${median(phases.map((p) => p.dom_ready)).toFixed(0)} ms, state document loaded median ${median(phases.map((p) => p.state_loaded)).toFixed(0)} ms`);

// For `make bench`'s table: one JSON line per figure.
if (process.env.BENCH_FIGURES) {
  const lines = [
    { figure: 'shipped JS+CSS (gzip)', value: Number(gzip_kb.toFixed(1)), unit: 'KB', target: TARGET_GZIP_KB, goal: 'max' },
    { figure: `navigation to ${BOOKINGS} rendered bookings, new browser profile, median`, value: Math.round(render_ms), unit: 'ms', target: TARGET_RENDER_MS, goal: 'max' },
    { figure: `navigation to ${BOOKINGS} rendered bookings, opened again, median`, value: Math.round(median(warm_times)), unit: 'ms', target: TARGET_RENDER_MS, goal: 'max' },
  ];
  appendFileSync(process.env.BENCH_FIGURES, lines.map((line) => JSON.stringify({ source: 'front end', ...line })).join('\n') + '\n');
}
