// Build of the Quellmar front end: Preact, hashed assets and a service worker that
// keeps only the application shell, so the page starts offline but never shows stale API data.
import { readdirSync } from 'node:fs';
import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';
import { VitePWA } from 'vite-plugin-pwa';

// Icon names carry a content hash (written by scripts/make_icons.mjs), because the
// server lets browsers keep every static file except index.html for a year.
function icon_named(prefix: string): string {
  const found = readdirSync(new URL('./public/icons/', import.meta.url)).find((name) => name.startsWith(prefix));
  if (!found) throw new Error(`Symbol ${prefix}* fehlt; bitte "npm run icons" ausführen.`);
  return `icons/${found}`;
}

const ICON_192 = icon_named('icon-192-');
const ICON_512 = icon_named('icon-512-');
const ICON_SVG = icon_named('icon-svg-');

// The icon names change with their content, so the page's links are written here.
const icon_links = {
  name: 'quellmar-icon-links',
  transformIndexHtml: () => [
    { tag: 'link', attrs: { rel: 'icon', href: `/${ICON_SVG}`, type: 'image/svg+xml' }, injectTo: 'head' as const },
    { tag: 'link', attrs: { rel: 'apple-touch-icon', href: `/${ICON_192}` }, injectTo: 'head' as const },
    // The state document is asked for while the bundle still loads; src/lib/early_state.ts takes it.
    { tag: 'link', attrs: { rel: 'preload', href: '/api/state', as: 'fetch', crossorigin: '' }, injectTo: 'head' as const },
  ],
};

export default defineConfig({
  base: '/',
  build: {
    outDir: 'dist-static',
    emptyOutDir: true,
    assetsDir: 'assets',
    sourcemap: false,
    target: 'es2020',
  },
  plugins: [
    preact(),
    icon_links,
    VitePWA({
      strategies: 'generateSW',
      registerType: 'prompt',
      // Registration lives in our own bundle (virtual:pwa-register), never inline.
      injectRegister: false,
      filename: 'sw.js',
      manifestFilename: 'manifest.webmanifest',
      // The glob below already precaches the icons; listing them twice would duplicate entries.
      includeManifestIcons: false,
      manifest: {
        name: 'Quellmar – Fähren im Blick',
        short_name: 'Quellmar',
        description: 'Gebuchte Fährfahrten und gewünschte Abfahrten auf einen Blick.',
        lang: 'de',
        start_url: '/',
        scope: '/',
        display: 'standalone',
        background_color: '#f4f7fa',
        theme_color: '#0b4f6c',
        icons: [
          { src: ICON_192, sizes: '192x192', type: 'image/png' },
          { src: ICON_512, sizes: '512x512', type: 'image/png' },
          { src: ICON_512, sizes: '512x512', type: 'image/png', purpose: 'maskable' },
          { src: ICON_SVG, sizes: 'any', type: 'image/svg+xml' },
        ],
      },
      workbox: {
        globPatterns: ['**/*.{js,css,html,svg,png}'],
        navigateFallback: '/index.html',
        navigateFallbackDenylist: [/^\/api\//],
        cleanupOutdatedCaches: true,
        // Shell files only; an /api/ answer is never matched and so never cached.
        runtimeCaching: [
          {
            urlPattern: ({ url, sameOrigin }) =>
              sameOrigin && (url.pathname.startsWith('/assets/') || url.pathname.startsWith('/icons/')),
            handler: 'CacheFirst',
            options: { cacheName: 'quellmar-shell', expiration: { maxEntries: 60 } },
          },
        ],
      },
    }),
  ],
});
