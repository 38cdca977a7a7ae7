import type { PluginOption } from 'vite';
import { VitePWA } from 'vite-plugin-pwa';
import type { ManifestTransform } from 'workbox-build';

// The app shell kept for offline use, in the order the worker downloads it: the
// interface and lettering faces (the bundled woff2 files; the woff twins only serve
// browsers without woff2) are part of it. Everything else (raster icons, the second
// manifest, the TrueType files the render engine letters with, run-time requests)
// stays on the network.
export const PRECACHE_PATTERNS: readonly string[] = [
  'registerSW.js',
  'index.html',
  'assets/*.js',
  'assets/*.css',
  'assets/*.woff2',
  'favicon.svg',
  'pwa-192x192.svg',
  'pwa-512x512.svg',
  'manifest.webmanifest',
];

function patternToRegExp(pattern: string): RegExp {
  const body = pattern
    .split('*')
    .map((part) => part.replace(/[.+?^${}()|[\]\\]/g, '\\$&'))
    .join('[^/]*');
  return new RegExp(`^${body}$`);
}

const PRECACHE_MATCHERS = PRECACHE_PATTERNS.map(patternToRegExp);

function patternIndex(url: string): number {
  return PRECACHE_MATCHERS.findIndex((matcher) => matcher.test(url));
}

// Globbing returns each pattern's files in directory order; sort them so the
// list (and so the worker script) is the same for the same files, and refuse to
// build a shell that would lack one of its parts.
export const orderPrecacheEntries: ManifestTransform = (entries) => {
  const missing = PRECACHE_PATTERNS.filter((_, index) => !entries.some((e) => patternIndex(e.url) === index));
  if (missing.length > 0) {
    throw new Error(`offline shell is missing ${missing.join(', ')}`);
  }
  const manifest = [...entries].sort(
    (a, b) => patternIndex(a.url) - patternIndex(b.url) || (a.url < b.url ? -1 : a.url > b.url ? 1 : 0),
  );
  return { manifest, warnings: [] };
};

// Plugins that produce the installable-app files (service worker, precache list).
// The document links the manifest and loads /registerSW.js itself, and both
// files live in public/, so the plugin generates neither nor injects tags.
export function pwaPlugins(): PluginOption[] {
  return [
    VitePWA({
      strategies: 'generateSW',
      filename: 'sw.js',
      scope: '/',
      manifest: false,
      injectRegister: false,
      includeAssets: [],
      includeManifestIcons: false,
      // Build the worker the same way whatever NODE_ENV the caller runs under.
      mode: 'production',
      workbox: {
        mode: 'production',
        globPatterns: [...PRECACHE_PATTERNS],
        // Vite names files under assets/ by their content, so the name is the revision.
        dontCacheBustURLsMatching: /^assets\//,
        manifestTransforms: [orderPrecacheEntries],
        maximumFileSizeToCacheInBytes: 8 * 1024 * 1024,
        skipWaiting: true,
        clientsClaim: true,
        cleanupOutdatedCaches: true,
        navigateFallback: 'index.html',
        inlineWorkboxRuntime: false,
        sourcemap: false,
      },
    }),
  ];
}
