import type { PluginOption } from 'vite';

// Plugins that produce the installable-app files (service worker, precache list).
export function pwaPlugins(): PluginOption[] {
  return [];
}
