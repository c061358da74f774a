import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import vue from '@vitejs/plugin-vue';

export default defineConfig({
  // Every component is written with <script setup>: the options API's runtime is dead weight.
  plugins: [vue({ features: { optionsAPI: false } })],
  base: '/',
  resolve: { alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) } },
  server: { port: 1420, strictPort: true },
  build: {
    outDir: fileURLToPath(new URL('../dist-ui', import.meta.url)),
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
    include: ['src/**/*.test.ts'],
    benchmark: { include: ['src/**/*.bench.ts'] },
  },
});
