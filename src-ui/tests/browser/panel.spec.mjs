// The panel as a user meets it in a plain browser and inside the (fake) shell: the composer,
// notices, the keyboard map, the week report, quick-add answers and quitting.
import assert from 'node:assert/strict';
import { deliverShellEvent, installFakeShell, savedSnapshot, shellCalls } from './fakeShell.mjs';

const composer = (page) => page.getByRole('textbox', { name: '添加待办' });
const previewSaved = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('pinlet-next-snapshot') ?? 'null'));

/** Waits until the saved snapshot (preview or fake shell) satisfies `check`, and returns it. */
async function savedWhen(page, check, read = previewSaved) {
  for (let i = 0; i < 100; i += 1) {
    const snapshot = await read(page);
    if (snapshot && check(snapshot)) return snapshot;
    await page.waitForTimeout(50);
  }
  throw new Error(`no saved snapshot matched: ${JSON.stringify(await read(page))?.slice(0, 400)}`);
}

function dayKey(offsetDays) {
  const d = new Date();
  d.setDate(d.getDate() + offsetDays);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

export const tests = {
  'the composer shows what it read, adds the to-do on Enter and clears itself': async (page, baseUrl) => {
    await page.goto(baseUrl);
    const input = composer(page);
    await input.fill('明天 下午3点 开会 #工作 !高');
    const chips = page.getByRole('group', { name: '已识别条件' }).getByRole('button');
    assert.equal(await chips.count(), 4);
    await input.press('Enter');
    assert.equal(await input.inputValue(), '');
    const saved = await savedWhen(page, (s) => s.todos.length === 1);
    const [todo] = saved.todos;
    assert.equal(todo.title, '开会');
    assert.equal(todo.dueDate, `${dayKey(1)}T00:00:00`);
    assert.equal(todo.remindAt.slice(0, 16), `${dayKey(1)}T15:00`);
    assert.equal(todo.priority, 3);
    assert.deepEqual(todo.tagIds, [saved.tags.find((t) => t.name === '工作').id]);
  },
};
