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

// A user who has already been through the guide, so that nothing covers the panel.
const returningUser = { schemaVersion: 8, todos: [], categories: [], settings: { onboardingCompleted: true } };

/** Opens the panel in a plain browser (saves go to local storage), or inside the fake shell. */
async function openPanel(page, baseUrl, shell) {
  if (shell) {
    await installFakeShell(page, { snapshot: returningUser, ...shell });
  } else {
    await page.addInitScript((snapshot) => {
      if (sessionStorage.getItem('seeded')) return;
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem('pinlet-next-snapshot', JSON.stringify(snapshot));
    }, returningUser);
  }
  await page.goto(baseUrl);
  await composer(page).waitFor();
}

function dayKey(offsetDays) {
  const d = new Date();
  d.setDate(d.getDate() + offsetDays);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/** A to-do due today, as the native side stores it, for a load that comes in two parts. */
const stagedTodo = (n, isDone = false) => ({
  id: `t${n}`, title: `第${n}条`, isDone, createdAt: '2024-03-01T08:00:00.000', completedAt: null,
  dueDate: `${dayKey(0)}T00:00:00`, remindAt: null, reminderFired: false, notes: '', sortOrder: n, priority: 0,
  categoryId: '', tagIds: [], repeatRule: null, repeatSeriesId: null, repeatParentId: null, steps: [], deletedAt: null,
});

export const tests = {
  'the composer shows what it read, adds the to-do on Enter and clears itself': async (page, baseUrl) => {
    await openPanel(page, baseUrl);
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

  'a text the parser refuses adds nothing until the offending chip is removed': async (page, baseUrl) => {
    await openPanel(page, baseUrl);
    const input = composer(page);
    await input.fill('待安排 下午3点 整理书架');
    await page.getByRole('alert').filter({ hasText: '待安排事项不能设置提醒' }).waitFor();
    await input.press('Enter');
    assert.equal(await input.inputValue(), '待安排 下午3点 整理书架');
    await page.getByRole('button', { name: '取消识别：15:00' }).click();
    assert.equal(await page.getByText('待安排事项不能设置提醒').count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), '添加待办');
    await input.press('Enter');
    const saved = await savedWhen(page, (s) => s.todos.length === 1);
    assert.deepEqual([saved.todos[0].title, saved.todos[0].dueDate], ['整理书架', null]);
  },

  'a line of conditions alone adds nothing and asks for the to-do itself': async (page, baseUrl) => {
    await openPanel(page, baseUrl);
    const input = composer(page);
    await input.fill('#购物');
    await input.press('Enter');
    await page.getByRole('alert').filter({ hasText: '请输入待办内容' }).waitFor();
    assert.equal(await input.inputValue(), '#购物');
    await input.press('End');
    await input.pressSequentially(' 买牛奶');
    assert.equal(await page.getByText('请输入待办内容').count(), 0);
    await input.press('Enter');
    const saved = await savedWhen(page, (s) => s.todos.length === 1);
    assert.equal(saved.todos[0].title, '买牛奶');
  },

  'Enter that ends an input method composition adds nothing': async (page, baseUrl) => {
    await openPanel(page, baseUrl);
    const input = composer(page);
    await input.fill('买菜');
    await input.dispatchEvent('compositionstart');
    await input.press('Enter');
    await input.dispatchEvent('compositionend');
    assert.equal(await input.inputValue(), '买菜');
    await input.press('Enter');
    assert.equal(await input.inputValue(), '');
    const saved = await savedWhen(page, (s) => s.todos.length === 1);
    assert.equal(saved.todos[0].title, '买菜');
  },

  'a start-up notice shows and goes by itself, a page notice on a click, and the panel shows itself': async (page, baseUrl) => {
    await openPanel(page, baseUrl, {
      answers: { get_startup_health: { value: { previousExitUnclean: true, databaseStatus: 'healthy', recoveredBackup: null, quarantinedDatabase: null, legacyImportFailure: null } } },
    });
    const notice = page.locator('.notice-toast');
    await notice.filter({ hasText: '已完成安全检查' }).waitFor();
    assert.deepEqual((await shellCalls(page, 'set_desktop_layer')).map((c) => c.args), [{ enabled: true }]);
    await notice.waitFor({ state: 'detached', timeout: 8_000 });

    await page.evaluate(() => window.dispatchEvent(new CustomEvent('pinlet-notice', { detail: { title: '已恢复', message: '便签已恢复' } })));
    await notice.filter({ hasText: '便签已恢复' }).click();
    await notice.waitFor({ state: 'detached', timeout: 1_000 });
  },

  'quick-add requests: malformed ones create nothing, a repeated id creates one to-do': async (page, baseUrl) => {
    await openPanel(page, baseUrl, {});
    const good = { requestId: 'q1', title: '交房租', dueDate: null, remindAt: null, priority: 2, tagIds: [], tagNames: [] };
    const requests = [
      { ...good, requestId: 'bad-priority', priority: 7 },
      { ...good, requestId: 'bad-tags', tagIds: 'x' },
      { ...good, requestId: 'bad-day', dueDate: '2025-13-01T00:00:00' },
      { ...good, requestId: 'bad-rule', repeatRule: 'yearly' },
      { ...good, requestId: 'blank', title: '  ' },
      good,
      good,
    ];
    for (const request of requests) await deliverShellEvent(page, 'quick-add-request', request);
    await page.waitForFunction(() => window.__fakeShell.emitted.filter((e) => e.event === 'quick-add-result').length === 7);
    const answers = await page.evaluate(() => window.__fakeShell.emitted.filter((e) => e.event === 'quick-add-result'));
    assert.ok(answers.every((a) => a.target === 'quick-add'));
    assert.deepEqual(answers.map((a) => a.payload), [
      ...['bad-priority', 'bad-tags', 'bad-day', 'bad-rule', 'blank'].map((requestId) => ({ requestId, ok: false, error: '待办内容无效' })),
      { requestId: 'q1', ok: true },
      { requestId: 'q1', ok: true },
    ]);
    const saved = await savedWhen(page, (s) => s.todos.length > 0, savedSnapshot);
    assert.deepEqual(saved.todos.map((t) => [t.title, t.priority]), [['交房租', 2]]);
  },

  'each showing of the quick-add window gets the panel\'s tags, a tag added a moment ago too': async (page, baseUrl) => {
    await openPanel(page, baseUrl, {});
    await composer(page).fill('买菜 #周末');
    await composer(page).press('Enter');
    await deliverShellEvent(page, 'quick-add-reset', null);
    await page.waitForFunction(() => window.__fakeShell.emitted.some((e) => e.event === 'quick-add-context'));
    const [sent] = await page.evaluate(() => window.__fakeShell.emitted.filter((e) => e.event === 'quick-add-context'));
    assert.equal(sent.target, 'quick-add');
    assert.deepEqual(sent.payload.tags.map((t) => t.name), ['周末']);
    assert.equal(sent.payload.settings.enableNaturalLanguageInput, true);
    assert.equal(typeof sent.payload.settings.themeId, 'string');
  },

  'quitting while saves fail keeps the program running and says so': async (page, baseUrl) => {
    await openPanel(page, baseUrl, { answers: { save_snapshot: { error: '数据库错误：磁盘已满' } } });
    await composer(page).fill('写日报');
    await composer(page).press('Enter');
    await page.locator('.error-toast').filter({ hasText: '磁盘已满' }).waitFor();
    await deliverShellEvent(page, 'request-app-quit');
    await page.locator('.notice-toast').filter({ hasText: '暂未退出' }).waitFor({ timeout: 8_000 });
    assert.equal((await shellCalls(page, 'exit_app')).length, 0);
    assert.equal((await shellCalls(page, 'window.destroy')).length, 0);
  },

  'a large load shows its first to-dos inert, then all of them, and saves every one': async (page, baseUrl) => {
    await installFakeShell(page, {
      snapshot: { ...returningUser, todos: [stagedTodo(1), stagedTodo(2)], todosToCome: 2 },
      answers: { load_snapshot_rest: { value: [stagedTodo(3), stagedTodo(4)], delayMs: 1_500 } },
    });
    await page.goto(baseUrl);
    await page.getByText('第2条').waitFor();
    assert.equal(await page.getByText('第3条').count(), 0);
    // A click and keys while the rest comes reach nothing; the quick-add window's to-do waits for it.
    const box = await composer(page).boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.keyboard.type('不该加上');
    assert.equal(await composer(page).inputValue(), '');
    await deliverShellEvent(page, 'quick-add-request', {
      requestId: 'q1', title: '快速添加的一条', dueDate: null, remindAt: null, priority: 0, tagIds: [], tagNames: [],
    });
    assert.equal((await shellCalls(page, 'save_snapshot')).length, 0);
    await page.getByText('第4条').waitFor();
    await page.waitForFunction(() => window.__fakeShell.emitted.some((e) => e.event === 'quick-add-result'));
    const [answer] = await page.evaluate(() => window.__fakeShell.emitted.filter((e) => e.event === 'quick-add-result'));
    assert.deepEqual(answer.payload, { requestId: 'q1', ok: true });
    const saved = await savedWhen(page, (s) => s.todos.length > 4, savedSnapshot);
    assert.deepEqual(saved.todos.map((t) => t.title).sort(), ['快速添加的一条', '第1条', '第2条', '第3条', '第4条'].sort());
  },

  'while the rest of a large load comes, the title bar counts no figure from the first to-dos alone': async (page, baseUrl) => {
    await installFakeShell(page, {
      snapshot: { ...returningUser, todos: [stagedTodo(1), stagedTodo(2, true)], todosToCome: 2 },
      answers: { load_snapshot_rest: { value: [stagedTodo(3, true), stagedTodo(4)], delayMs: 1_500 } },
    });
    await page.goto(baseUrl);
    await page.getByText('第1条').waitFor();
    const count = page.locator('.titlebar .title-line span');
    assert.equal(await page.getByText('第4条').count(), 0);
    // Today holds 4 to-dos, 2 done: "1 / 2" would name the first part as if it were all.
    assert.notEqual((await count.textContent())?.trim(), '1 / 2');
    await page.getByText('第4条').waitFor();
    assert.equal((await count.textContent())?.trim(), '2 / 4');
  },

  'a failed exit leaves the panel up with the reason': async (page, baseUrl) => {
    await openPanel(page, baseUrl, { answers: { exit_app: { error: '退出时出错：托盘不可用' } } });
    await deliverShellEvent(page, 'request-app-quit');
    await page.locator('.notice-toast').filter({ hasText: '退出失败' }).filter({ hasText: '托盘不可用' }).waitFor();
    assert.equal((await shellCalls(page, 'window.destroy')).length, 0);
  },
};
