// Browser benchmarks: each bench/*.bench.mjs exports `benchmarks`, a table of
// name -> async (page, baseUrl) => a one-line report, run against the built page in Chromium.
import { readdir } from 'node:fs/promises';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { startChromium } from '../tests/browser/chromium.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const files = (await readdir(here)).filter((f) => f.endsWith('.bench.mjs')).sort();
const { browser, baseUrl, close } = await startChromium();
let failed = false;
for (const file of files) {
  const { benchmarks } = await import(pathToFileURL(here + file).href);
  for (const [name, run] of Object.entries(benchmarks ?? {})) {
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
