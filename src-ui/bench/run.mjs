// Browser benchmarks: each bench/*.bench.mjs exports `benchmarks`, a table of
// name -> async (page, baseUrl) => a one-line report, run against the built page in Chromium.
import { fileURLToPath } from 'node:url';
import { startChromium } from '../tests/browser/chromium.mjs';
import { loadTables } from '../tests/browser/tables.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const tables = await loadTables(here, '.bench.mjs', 'benchmarks');
const { browser, baseUrl, close } = await startChromium();
let failed = false;
for (const { file, cases } of tables) {
  for (const [name, run] of cases) {
    const context = await browser.newContext();
    try {
      console.log(`${file}: ${name}: ${await run(await context.newPage(), baseUrl)}`);
    } catch (error) {
      failed = true;
      console.log(`FAIL ${file}: ${name}\n${error?.stack ?? error}`);
    } finally {
      await context.close();
    }
  }
}
await close();
process.exit(failed ? 1 : 0);
