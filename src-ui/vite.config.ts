import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import vue from '@vitejs/plugin-vue';
import type { Plugin } from 'vite';

const local = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The name the compiler gives each component serves only the devtools, development warnings and
// cached-component matching, none of which the built page has.
const dropComponentNames: Plugin = {
  name: 'drop-component-names',
  apply: 'build',
  enforce: 'post',
  transform(code, id) {
    if (!id.includes('.vue')) return null;
    const kept = code.replace(/__name: (['"])\w+\1,\s*/g, '');
    return kept === code ? null : { code: kept, map: null };
  },
};

export default defineConfig(({ command }) => ({
  plugins: [
    vue({
      // Every component is written with <script setup>: the options API's runtime is dead weight.
      features: { optionsAPI: false },
      // Caching static nodes costs a cache slot and a guard at every one of them, more code than
      // recreating the few the templates hold; the block tree skips them in updates either way.
      template: { compilerOptions: { hoistStatic: false } },
    }),
    dropComponentNames,
  ],
  base: '/',
  resolve: {
    alias: {
      '@': local('./src'),
      // The store library's production build: its bundler build keeps the devtools' file-saving
      // code, which no flag removes because its top-level setup reads the page's globals.
      ...(command === 'build' ? { pinia: local('./node_modules/pinia/dist/pinia.esm-browser.prod.js') } : {}),
    },
  },
  server: { port: 1420, strictPort: true },
  build: {
    // Build output stays out of the sources: the native build names its own folder, the page's own
    // scripts (browser tests, screenshots) share one under build/.
    outDir: process.env.PINLET_DIST_DIR ?? local('../build/dist-ui'),
    emptyOutDir: true,
    target: 'es2022',
    // The web view's engine (WebKitGTK 2.50) and the browser tests' Chromium take nesting and
    // unprefixed backdrop filters.
    cssTarget: ['safari18', 'chrome120'],
    // One chunk, loaded by a web view that knows module preloading.
    modulePreload: { polyfill: false },
  },
  test: {
    environment: 'jsdom',
    // West of UTC, where reading a day key as UTC lands on the previous day.
    env: { TZ: 'America/New_York' },
    include: ['src/**/*.test.ts', 'tests/**/*.test.mjs'],
    benchmark: { include: ['src/**/*.bench.ts'] },
  },
}));
