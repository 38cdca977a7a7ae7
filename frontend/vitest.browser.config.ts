import { defineConfig } from 'vitest/config';

// Browser tests drive Debian's Chromium through playwright-core against the built dist.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/browser/**/*.test.ts'],
    fileParallelism: false,
    testTimeout: 120_000,
    hookTimeout: 120_000,
    passWithNoTests: false,
  },
});
