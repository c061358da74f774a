// Choosing a JSON file of a million to-dos (about 17 MiB, under the size limit) in the data page:
// the page reads it and refuses it for its count before anything crosses to the native side.
// The aim is an answer at once, well under a second.
import { bench, describe } from 'vitest';
import { readImportJson } from './importFile';

const millionTodos = `{"categories":[{"id":"board","title":"待办","kind":1}],"todos":[${Array.from(
  { length: 1_000_000 },
  (_, i) => `{"title":"${i}"}`,
).join(',')}]}`;

describe(`a JSON file of a million to-dos (${(millionTodos.length / 1_048_576).toFixed(1)} MiB)`, () => {
  bench('readImportJson refuses it for its count', () => {
    if (!('error' in readImportJson(millionTodos))) throw new Error('a million to-dos were not refused');
  }, { iterations: 3, warmupIterations: 1 });
});
