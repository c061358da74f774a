// Browser tests: serves the built page with `vite preview` and drives Debian's Chromium with
// playwright-core. Each tests/browser/*.spec.mjs exports `name` and `run(page, baseUrl)`.
import { readdir } from 'node:fs/promises';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { preview } from 'vite';
import { chromium } from 'playwright-core';

const here = fileURLToPath(new URL('.', import.meta.url));
// BROWSER_SPECS=board,panel runs only those files.
const only = process.env.BROWSER_SPECS?.split(',').map((name) => `${name}.spec.mjs`);
const specs = (await readdir(here)).filter((f) => f.endsWith('.spec.mjs') && (!only || only.includes(f))).sort();

const server = await preview({ preview: { port: 0, strictPort: false }, logLevel: 'error' });
const address = server.httpServer.address();
const baseUrl = `http://127.0.0.1:${address.port}/`;
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});

let passed = 0;
let failed = 0;
for (const file of specs) {
  const spec = await import(pathToFileURL(here + file).href);
  for (const [name, run] of Object.entries(spec.tests ?? {})) {
    const context = await browser.newContext();
    const page = await context.newPage();
    try {
      await run(page, baseUrl);
      passed += 1;
      console.log(`ok   ${file}: ${name}`);
    } catch (error) {
      failed += 1;
      console.log(`FAIL ${file}: ${name}\n${error?.stack ?? error}`);
    } finally {
      await context.close();
    }
  }
}
await browser.close();
await new Promise((resolve) => server.httpServer.close(resolve));
console.log(`browser: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
