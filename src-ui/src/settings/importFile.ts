// Reading a JSON file chosen for import, and the words the import status uses when the native
// side refuses it.
import { errorText } from '@/bridge/withTimeout';
import { counts, importBytesPerTodo } from '@/store/snapshotRules';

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
function nestsDeeperThan(text: string, limit: number): boolean {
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
export const maxImportTodos = counts.importTodos;
/**
 * The largest JSON file an import reads: the program's own export of the most to-dos, each at its
 * limits. The native side refuses a larger snapshot too.
 */
export const maxImportJsonBytes = maxImportTodos * importBytesPerTodo;
export const tooLargeJsonText = `导入文件不能超过 ${Math.floor(maxImportJsonBytes / 1_048_576)} MB`;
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

// The shell refuses an argument it cannot read as "invalid args `key` for command `name`: detail"
// (for the snapshot, the detail is the program's record reader's, in Chinese), and a call it
// cannot parse as "invalid payload: detail", in its own English.
const snapshotRefusal = /^invalid args `snapshot` for command `[^`]*`: (.*)$/s;
const shellRefusal = /^invalid (?:args `[^`]*` for command `[^`]*`|payload): /;
const payloadTooDeep = /^invalid payload: nested deeper than (\d+) levels$/;

/** The status line of a failed import: the program's own Chinese text, a shell refusal in Chinese. */
export function importErrorText(error: unknown): string {
  const text = errorText(error);
  const detail = snapshotRefusal.exec(text)?.[1];
  if (detail !== undefined) return `${badFormatText}：${detail}`;
  const depth = payloadTooDeep.exec(text)?.[1];
  if (depth !== undefined) return `${badFormatText}：层级嵌套超过 ${depth} 层`;
  return shellRefusal.test(text) ? badFormatText : text;
}
