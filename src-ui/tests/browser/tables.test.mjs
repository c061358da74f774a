// @vitest-environment node
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { loadTables } from './tables.mjs';

const fixtures = fileURLToPath(new URL('./tableFixtures/', import.meta.url));
const load = (only) => loadTables(fixtures, '.case.mjs', 'tests', only);

describe('the tables of browser tests', () => {
  it('gives each chosen file with its cases', async () => {
    const [table] = await load(['good']);
    expect([table.file, table.cases.map(([name]) => name)]).toEqual(['good.case.mjs', ['one case']]);
  });

  it.each([
    [['misspelt'], 'misspelt.case.mjs exports no `tests` table of functions (it exports test)'],
    [['empty'], 'empty.case.mjs exports no `tests` table of functions (it exports tests)'],
    [['good', 'typo'], 'no such file in'],
    [undefined, 'empty.case.mjs exports no'],
  ])('refuses a run of %j that would drop tests', async (only, error) => {
    await expect(load(only)).rejects.toThrow(error);
  });
});
