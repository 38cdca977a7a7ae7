import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import jsxA11y from 'eslint-plugin-jsx-a11y';
import { createNodeResolver, importX } from 'eslint-plugin-import-x';

// Which parts of the code may lean on which. The page code never reaches into build or test code;
// the studio's logic (state, job client, sharing, texts, settings, media, motion, sound) never
// depends on its views, and no view reaches back up to the app that composes them.
const PAGE_LOGIC = [
  './src/studio',
  './src/job',
  './src/result',
  './src/i18n',
  './src/settings',
  './src/media',
  './src/motion',
  './src/audio',
  './src/themes.ts',
];
const BOUNDARIES = [
  { target: './src', from: './tests', message: 'Page code must not import test support.' },
  { target: './src', from: './build', message: 'Page code must not import build configuration.' },
  {
    target: './src',
    from: './src/testing',
    except: [],
    message: 'Only tests may import the test kit.',
  },
  ...PAGE_LOGIC.map((target) => ({
    target,
    from: './src/components',
    message: "The studio's logic must not depend on its views.",
  })),
  { target: './src/components', from: './src/StudioApp.tsx', message: 'Views must not import the app.' },
];

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**', 'dev-dist/**', 'test-results/**', 'src/generated/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: {
      globals: {
        window: 'readonly',
        document: 'readonly',
        console: 'readonly',
        navigator: 'readonly',
        localStorage: 'readonly',
        URL: 'readonly',
        fetch: 'readonly',
        setTimeout: 'readonly',
        clearTimeout: 'readonly',
        process: 'readonly',
      },
    },
  },
  {
    files: ['**/*.{ts,tsx}'],
    plugins: { 'import-x': importX },
    settings: {
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.js', '.json'] })],
    },
    rules: {
      'import-x/no-restricted-paths': ['error', { zones: BOUNDARIES }],
      'import-x/no-cycle': 'error',
      'import-x/no-self-import': 'error',
      'import-x/no-useless-path-segments': 'error',
    },
  },
  {
    // Test files and the test kit are tests: they may import anything of the page.
    files: ['src/**/*.test.{ts,tsx}', 'src/testing/**'],
    rules: { 'import-x/no-restricted-paths': 'off' },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
    },
  },
  {
    files: ['src/**/*.tsx'],
    ...jsxA11y.flatConfigs.recommended,
  },
);
