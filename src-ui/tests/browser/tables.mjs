// The browser tests and benches are tables of named cases, one table exported by each file. A
// file without its table, a table without cases, or a file asked for by a name that matches none
// is an error: a misspelt export or file name must fail the run, not pass it by running nothing.
import { readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

/**
 * The tables of the files in `folder` whose names end in `suffix` (only those named in `only`,
 * bare names without the suffix, when it is given), each as { file, cases: [name, run][] }.
 */
export async function loadTables(folder, suffix, exportName, only) {
  const files = (await readdir(folder)).filter((file) => file.endsWith(suffix)).sort();
  const unknown = (only ?? []).filter((name) => !files.includes(name + suffix));
  if (unknown.length) throw new Error(`no such file in ${folder}: ${unknown.map((name) => name + suffix).join(', ')}`);
  const chosen = only ? files.filter((file) => only.includes(file.slice(0, -suffix.length))) : files;
  if (!chosen.length) throw new Error(`no *${suffix} file in ${folder}`);
  const tables = [];
  for (const file of chosen) {
    const module = await import(pathToFileURL(join(folder, file)).href);
    const cases = Object.entries(module[exportName] ?? {});
    if (!cases.length || cases.some(([, run]) => typeof run !== 'function')) {
      const found = Object.keys(module).join(', ') || 'nothing';
      throw new Error(`${file} exports no \`${exportName}\` table of functions (it exports ${found})`);
    }
    tables.push({ file, cases });
  }
  return tables;
}
