import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';
import tailwindcss from '@tailwindcss/vite';
import { pwaPlugins } from './build/pwa';
import { headOrder } from './build/head-order';

export default defineConfig({
  plugins: [preact(), tailwindcss(), ...pwaPlugins(), headOrder()],
  // The theme colours and the job's contract come from data files the render service builds from too.
  server: { fs: { allow: ['.', '../render/compose/data', '../render/api/data'] } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
  },
});
