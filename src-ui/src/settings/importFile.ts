// Reading a JSON file chosen for import, and the words the import status uses when the native
// side refuses it: the shell's own refusals are English, so they are put into Chinese here.
import { errorText } from '@/bridge/withTimeout';

const unreadableJsonText = '无法读取该 JSON 文件，请确认它由待办导出';
const badFormatText = '导入文件格式不正确';

/**
 * The deepest a file may nest: a command's argument may nest 126 levels (the shell takes 128 for
 * the whole call, whose object and argument object are two of them). A snapshot needs five.
 */
export const maxImportNesting = 126;

/**
 * Whether arrays and objects in JSON text nest deeper than `limit`, brackets inside strings not
 * counted. One pass over the text, so that a hostile file is refused before any parse or copy
 * of it can recurse as deep as it nests.
 */
export function nestsDeeperThan(text: string, limit: number): boolean {
  let depth = 0;
  let inString = false;
  for (let at = 0; at < text.length; at += 1) {
    const unit = text.charCodeAt(at);
    if (inString) {
      if (unit === 0x5c) at += 1; // a backslash escapes the unit after it
      else if (unit === 0x22) inString = false;
    } else if (unit === 0x22) {
      inString = true;
    } else if (unit === 0x5b || unit === 0x7b) {
      depth += 1;
      if (depth > limit) return true;
    } else if (unit === 0x5d || unit === 0x7d) {
      depth -= 1;
    }
  }
  return false;
}

/** The most to-dos an import may bring, as the native side counts them (it refuses more too). */
export const maxImportTodos = 100_000;
const tooManyTodosText = `导入数据无效：待办不能超过 ${maxImportTodos / 10_000} 万条`;

export type ImportFileRead = { value: unknown } | { error: string };

function todoCount(value: unknown): number {
  const todos = typeof value === 'object' && value !== null ? (value as { todos?: unknown }).todos : undefined;
  return Array.isArray(todos) ? todos.length : 0;
}

/**
 * The file's JSON value, or the status text that refuses it. Too many to-dos are refused here,
 * before the file's records cross to the native side.
 */
export function readImportJson(text: string): ImportFileRead {
  if (nestsDeeperThan(text, maxImportNesting)) {
    return { error: `${badFormatText}：层级嵌套超过 ${maxImportNesting} 层` };
  }
  let value: unknown;
  try {
    value = JSON.parse(text) as unknown;
  } catch {
    return { error: unreadableJsonText };
  }
  return todoCount(value) > maxImportTodos ? { error: tooManyTodosText } : { value };
}

const kindNames: Record<string, string> = {
  'a string': '文本',
  'a boolean': '布尔值',
  i64: '整数',
  f64: '数字',
  'a sequence': '列表',
  sequence: '列表',
  map: '对象',
  null: '空值',
  'byte array': '字节数组',
};

/** A kind as the record reader names it ("i64", "struct TodoRecord"), or a value it found ("integer `5`"). */
function kindText(kind: string): string {
  if (kind.startsWith('struct ')) return '对象';
  const value = /^(boolean|integer|floating point) `(.*)`$/s.exec(kind);
  if (value) return `${{ boolean: '布尔值', integer: '整数', 'floating point': '数字' }[value[1]!]} ${value[2]}`;
  if (kind.startsWith('string ')) return `文本 ${kind.slice('string '.length)}`;
  return kindNames[kind] ?? kind;
}

/** The record reader's English detail in Chinese; empty for a detail it does not know. */
function readerDetail(detail: string): string {
  let match = /^invalid type: (.+), expected (.+)$/s.exec(detail);
  if (match) return `有一项应为${kindText(match[2]!)}，却是${kindText(match[1]!)}`;
  match = /^invalid value: integer `(.+)`, expected i64$/s.exec(detail);
  if (match) return `整数 ${match[1]} 超出范围`;
  match = /^invalid length (\d+), expected fewer elements in array$/s.exec(detail);
  if (match) return `有一条列表形式的记录有 ${match[1]} 项，多于它的字段`;
  match = /^duplicate field `(.*)`$/s.exec(detail);
  if (match) return `有一条记录的字段“${match[1]}”重复`;
  match = /nested deeper than (\d+) levels$/.exec(detail);
  if (match) return `层级嵌套超过 ${match[1]} 层`;
  return '';
}

// The shell refuses an argument it cannot read as "invalid args `key` for command `name`: detail",
// and a call it cannot parse as "invalid payload: detail".
const shellRefusal = /^invalid (?:args `[^`]*` for command `[^`]*`|payload): (.*)$/s;

/** The status line of a failed import: the program's own Chinese text as it came, a shell refusal in Chinese. */
export function importErrorText(error: unknown): string {
  const text = errorText(error);
  const refusal = shellRefusal.exec(text);
  if (!refusal) return text;
  const detail = readerDetail(refusal[1]!);
  return detail ? `${badFormatText}：${detail}` : badFormatText;
}
