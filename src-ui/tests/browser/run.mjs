// Browser tests: serves the built page with `vite preview` and drives Debian's Chromium with
// playwright-core. Each tests/browser/*.spec.mjs exports `name` and `run(page, baseUrl)`.
import { readdir } from 'node:fs/promises';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { startChromium } from './chromium.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
// BROWSER_SPECS=board,panel runs only those files.
const only = process.env.BROWSER_SPECS?.split(',').map((name) => `${name}.spec.mjs`);
const specs = (await readdir(here)).filter((f) => f.endsWith('.spec.mjs') && (!only || only.includes(f))).sort();

const { browser, baseUrl, close } = await startChromium();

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
await close();
console.log(`browser: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
