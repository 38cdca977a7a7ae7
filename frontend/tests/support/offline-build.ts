import { join } from 'node:path';
import { build, type Plugin } from 'vite';
import { FRONTEND_DIR } from './offline-harness';

// Builds the studio from the current sources into `outDir`, optionally with one
// extra style rule, so that two releases differ in the style sheet alone.
export async function buildStudio(outDir: string, extraCss?: string): Promise<void> {
  const plugins: Plugin[] = [];
  if (extraCss !== undefined) {
    plugins.push({
      name: 'offline-test-extra-css',
      enforce: 'pre',
      transform(code, id) {
        if (id.includes('/node_modules/') || !/\.css(\?|$)/.test(id)) return null;
        return { code: `${code}\n${extraCss}\n`, map: null };
      },
    });
  }
  const previousEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  try {
    await build({
      root: FRONTEND_DIR,
      configFile: join(FRONTEND_DIR, 'vite.config.ts'),
      mode: 'production',
      logLevel: 'silent',
      build: { outDir, emptyOutDir: true },
      plugins,
    });
  } finally {
    if (previousEnv === undefined) delete process.env.NODE_ENV;
    else process.env.NODE_ENV = previousEnv;
  }
}
