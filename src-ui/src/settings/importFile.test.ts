import { describe, expect, it } from 'vitest';
import { importErrorText, maxImportNesting, maxImportTodos, readImportJson } from './importFile';

const nested = (depth: number, inner = '1') => `${'['.repeat(depth)}${inner}${']'.repeat(depth)}`;

describe('readImportJson', () => {
  it.each([
    ['nesting at the limit', nested(maxImportNesting), { value: JSON.parse(nested(maxImportNesting)) }],
    ['one level more', nested(maxImportNesting + 1), { error: '导入文件格式不正确：层级嵌套超过 126 层' }],
    ['10,000 levels', nested(10_000), { error: '导入文件格式不正确：层级嵌套超过 126 层' }],
    ['brackets and escaped quotes inside strings', `{"a":"\\"${'['.repeat(500)}","b":[1]}`, { value: { a: `"${'['.repeat(500)}`, b: [1] } }],
    ['text that is no JSON', '{"todos": [', { error: '无法读取该 JSON 文件，请确认它由待办导出' }],
    ['to-dos at the limit', `{"todos":[${'{},'.repeat(maxImportTodos - 1)}{}]}`, { value: { todos: Array.from({ length: maxImportTodos }, () => ({})) } }],
    ['one to-do more', `{"todos":[${'{},'.repeat(maxImportTodos)}{}]}`, { error: '导入数据无效：待办不能超过 10 万条' }],
  ])('%s', (_, text, expected) => {
    expect(readImportJson(text)).toEqual(expected);
  });
});

describe('importErrorText', () => {
  const refusal = (detail: string) => `invalid args \`snapshot\` for command \`import_snapshot\`: ${detail}`;
  it.each([
    // The program's own texts stay as they are.
    ['导入数据无效：缺少分类数据', '导入数据无效：缺少分类数据'],
    ['备份文件无效：不是 SQLite 数据库', '备份文件无效：不是 SQLite 数据库'],
    // The shell's refusals, in Chinese: of the snapshot with the record reader's detail.
    [refusal('有一项应为整数，却是文本 "五"'), '导入文件格式不正确：有一项应为整数，却是文本 "五"'],
    [refusal('层级嵌套超过 128 层'), '导入文件格式不正确：层级嵌套超过 128 层'],
    ['invalid args `merge` for command `import_snapshot`: expected a boolean, found string', '导入文件格式不正确'],
    ['invalid payload: nested deeper than 128 levels', '导入文件格式不正确：层级嵌套超过 128 层'],
    ['invalid payload: [json.exception.parse_error.101] parse error: invalid string', '导入文件格式不正确'],
  ])('%s', (native, shown) => {
    expect(importErrorText(new Error(native))).toBe(shown);
  });
});
