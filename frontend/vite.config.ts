import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';
import tailwindcss from '@tailwindcss/vite';
import { pwaPlugins } from './build/pwa';

export default defineConfig({
  plugins: [preact(), tailwindcss(), ...pwaPlugins()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
  },
});
