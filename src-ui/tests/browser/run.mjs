// Browser tests: serves the built page with `vite preview` and drives Debian's Chromium with
// playwright-core. Each tests/browser/*.spec.mjs exports `tests`, a table of
// name -> async (page, baseUrl) => void that throws when the case fails.
import { fileURLToPath } from 'node:url';
import { startChromium } from './chromium.mjs';
import { loadTables } from './tables.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
// BROWSER_SPECS=board,panel runs only those files.
const tables = await loadTables(here, '.spec.mjs', 'tests', process.env.BROWSER_SPECS?.split(','));

const { browser, baseUrl, close } = await startChromium();

let passed = 0;
let failed = 0;
for (const { file, cases } of tables) {
  for (const [name, run] of cases) {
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
