// The to-do board, its rows, the item menu, the date-time picker and the advanced reminders, driven
// by clicks and keys over the fake shell.
import assert from 'node:assert/strict';
import { openBoard, savedTodo, todo } from './boardFixtures.mjs';

const row = (page, title) => page.locator('.todo-item', { hasText: title });
const menu = (page) => page.locator('.item-menu');
const field = (page, label) => page.getByRole('textbox', { name: label, exact: true });

/** Whether the row of `title` lies wholly inside the list's visible area. */
function rowInView(page, title) {
  return row(page, title).evaluate((item) => {
    const list = item.closest('.todo-list, .week-todo-list').getBoundingClientRect();
    const box = item.getBoundingClientRect();
    return box.top >= list.top - 1 && box.bottom <= list.bottom + 1;
  });
}

async function locateBySearch(page, title) {
  await page.keyboard.press('Control+k');
  await page.getByRole('searchbox', { name: '搜索待办' }).fill(title);
  await page.locator('.search-card', { hasText: title }).click();
}

async function openMenuPage(page, title, entry) {
  await row(page, title).hover();
  await row(page, title).locator('.item-more').click();
  await menu(page).getByRole('menuitem', { name: entry }).click();
}

export const tests = {
  'the picker makes whole times of typed input, and its reminder is stored': async (page, baseUrl) => {
    const rent = todo({ title: '交房租' });
    await openBoard(page, baseUrl, { todos: [rent] });
    await openMenuPage(page, '交房租', '设置提醒');
    const hour = field(page, '小时');
    const minute = field(page, '分钟');
    for (const [typedHour, typedMinute, shown] of [
      ['7', '30', '07:30'],
      ['99', '5', '23:05'],
      ['12', '', '12:00'],
      ['a5', '5a', '05:05'],
    ]) {
      await hour.fill(typedHour);
      await minute.fill(typedMinute);
      await minute.press('Tab');
      assert.equal(`${await hour.inputValue()}:${await minute.inputValue()}`, shown, `${typedHour}:${typedMinute}`);
    }
    await menu(page).getByRole('button', { name: '2025-03-14' }).click();
    await hour.fill('8');
    await hour.press('Enter');
    await menu(page).getByRole('button', { name: '确定提醒' }).click();
    const saved = await savedTodo(page, rent.id, (t) => t.remindAt !== null);
    assert.equal(saved.remindAt, '2025-03-14T08:05:00.000');
    assert.equal(saved.dueDate, '2025-03-12T00:00:00');
    assert.equal(await menu(page).count(), 0);
    assert.match(await row(page, '交房租').locator('.todo-meta').innerText(), /^今天 · 提醒 /);
  },

  'dragging row B onto row A stores the order B, A; completed rows cannot be dragged': async (page, baseUrl) => {
    const a = todo({ title: '甲事项' });
    const b = todo({ title: '乙事项' });
    const done = todo({ title: '丙事项', isDone: true, completedAt: '2025-03-12T09:00:00.000' });
    await openBoard(page, baseUrl, { todos: [a, b, done] });
    await row(page, '乙事项').dragTo(row(page, '甲事项'));
    await page.waitForFunction(
      ([first, second]) => {
        const todos = window.__fakeShell.saved?.todos ?? [];
        const order = (id) => todos.find((each) => each.id === id)?.sortOrder;
        return order(second) < order(first);
      },
      [a.id, b.id],
    );
    const titles = await page.locator('.todo-list > .todo-item .todo-title').allInnerTexts();
    assert.deepEqual(titles, ['乙事项', '甲事项']);
    await page.getByRole('button', { name: /已完成（1）/ }).click();
    assert.equal(await row(page, '丙事项').getAttribute('draggable'), null);
    assert.equal(await row(page, '甲事项').getAttribute('draggable'), 'true');
  },

  'a long list shows only rows near the view, yet the keyboard cursor and a located row come into view': async (page, baseUrl) => {
    const todos = Array.from({ length: 300 }, (_, i) => todo({ title: `第${i}件`, sortOrder: i }));
    await openBoard(page, baseUrl, { todos });
    const rowsInPage = () => page.locator('.todo-list > .todo-item').count();
    assert.ok((await rowsInPage()) < 100, 'the list is windowed');
    const cursorOn = async (title) => {
      await page.waitForFunction((wanted) => document.activeElement?.textContent?.includes(wanted), title);
      assert.equal(await rowInView(page, title), true, `${title} in view`);
      assert.match(await row(page, title).getAttribute('class'), /keyboard-selected/);
    };

    await page.locator('.period-row').click();
    await page.keyboard.press('ArrowDown');
    await cursorOn('第0件');
    // Up from the first row wraps to the last one, far outside the rows first shown.
    await page.keyboard.press('ArrowUp');
    await cursorOn('第299件');
    await page.keyboard.press('ArrowDown');
    await cursorOn('第0件');
    for (let i = 0; i < 40; i += 1) await page.keyboard.press('ArrowDown');
    await cursorOn('第40件');
    // Space completes the row under the cursor; the cursor stays in place.
    await page.keyboard.press(' ');
    await savedTodo(page, todos[40].id, (t) => t.isDone);
    await cursorOn('第41件');

    await locateBySearch(page, '第250件');
    await page.waitForFunction(() => document.querySelector('.todo-item.focused')?.textContent?.includes('第250件'));
    await page.waitForFunction(() => {
      const item = document.querySelector('.todo-item.focused');
      const list = item?.closest('.todo-list').getBoundingClientRect();
      const box = item?.getBoundingClientRect();
      return box && box.top >= list.top - 1 && box.bottom <= list.bottom + 1;
    });
    assert.ok((await rowsInPage()) < 100, 'still windowed after the moves');
  },

  'the week windows each day: the cursor reaches a far row, and a later day is reordered by drag': async (page, baseUrl) => {
    const thursday = Array.from({ length: 200 }, (_, i) => todo({ title: `周四${i}件`, sortOrder: i, dueDate: '2025-03-13T00:00:00' }));
    await openBoard(page, baseUrl, { todos: [todo({ title: '今天的事' }), ...thursday] });
    await page.getByRole('button', { name: '本周', exact: true }).click();
    assert.ok((await page.locator('.week-todo-list .todo-item').count()) < 100, 'the week is windowed');

    await row(page, '周四1件').dragTo(row(page, '周四0件'));
    await savedTodo(page, thursday[1].id, (t) => t.sortOrder === 0);
    assert.deepEqual((await page.locator('.week-day-group').nth(3).locator('.todo-title').allInnerTexts()).slice(0, 2), [
      '周四1件',
      '周四0件',
    ]);

    // The drag left the cursor on the dragged row, second in the week; up twice wraps to the last.
    await page.locator('.period-row').click();
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    await page.waitForFunction(() => document.activeElement?.textContent?.includes('周四199件'));
    assert.equal(await rowInView(page, '周四199件'), true);
  },

  'a reminder set on an undated to-do gives it the reminder day, which clearing the reminder keeps': async (page, baseUrl) => {
    const call = todo({ title: '回电话', dueDate: null });
    await openBoard(page, baseUrl, { todos: [call] });
    assert.equal(await row(page, '回电话').count(), 0);
    await locateBySearch(page, '回电话');
    await openMenuPage(page, '回电话', '设置提醒');
    await menu(page).getByRole('button', { name: '明天 09:00' }).click();
    let saved = await savedTodo(page, call.id, (t) => t.remindAt !== null);
    assert.deepEqual([saved.remindAt, saved.dueDate], ['2025-03-13T09:00:00.000', '2025-03-13T00:00:00']);

    await page.getByRole('button', { name: '本周', exact: true }).click();
    await openMenuPage(page, '回电话', '设置提醒');
    await menu(page).getByRole('button', { name: '清除提醒' }).click();
    saved = await savedTodo(page, call.id, (t) => t.remindAt === null);
    assert.equal(saved.dueDate, '2025-03-13T00:00:00');
  },

  'a template with a blank step line makes a to-do without it, shown highlighted': async (page, baseUrl) => {
    await openBoard(page, baseUrl, { todos: Array.from({ length: 60 }, (_, i) => todo({ title: `旧事${i}`, sortOrder: i })) });
    await page.getByRole('button', { name: '打开应用菜单' }).click();
    await page.getByRole('menuitem', { name: '待办模板' }).click();
    const manager = page.locator('.template-manager-drawer');
    const focused = (name) => page.waitForFunction((wanted) =>
      (document.activeElement?.closest('label')?.firstChild?.textContent ?? document.activeElement?.textContent)?.trim()
        === wanted, name);
    // No template yet: the form is open, its first field focused; typed into from the keyboard.
    await focused('模板名称');
    await page.keyboard.type('出差');
    await manager.getByLabel('待办标题').fill('准备出差');
    await manager.getByLabel(/步骤/).fill(' 订机票 \n\n订酒店');
    await manager.getByRole('button', { name: '创建模板' }).click();
    // The form goes with the pressed button: "新建" takes the focus, and opens the form back on its first field.
    await focused('新建');
    await page.keyboard.press('Enter');
    await focused('模板名称');
    await manager.getByRole('button', { name: '取消' }).click();
    await focused('新建');
    await manager.getByRole('button', { name: '使用' }).click();
    assert.equal(await manager.count(), 0);

    const made = await page.waitForFunction(() =>
      window.__fakeShell.saved?.todos.find((each) => each.title === '准备出差') ?? null);
    const { id, steps, dueDate } = await made.jsonValue();
    assert.deepEqual(steps.map((step) => [step.title, step.isDone]), [['订机票', false], ['订酒店', false]]);
    assert.equal(dueDate, '2025-03-12T00:00:00');
    const shown = page.locator(`.todo-item[data-todo-id="${id}"]`);
    await page.waitForFunction((wanted) => document.querySelector('.todo-item.focused')?.dataset.todoId === wanted, id);
    assert.match(await shown.locator('.todo-meta').innerText(), /0\/2步/);
  },

  'the item menu works by keyboard alone': async (page, baseUrl) => {
    const report = todo({ title: '写周报' });
    await openBoard(page, baseUrl, { todos: [report] });
    await row(page, '写周报').locator('.item-more').focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.textContent?.includes('编辑标题'));
    // Down to "优先级" (编辑标题, 编辑详情, 安排日期, 移到待安排, 设置提醒, 重复, 优先级), into it, down to 中优先级.
    for (let i = 0; i < 6; i += 1) await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => document.querySelector('.item-menu')?.getAttribute('role') === 'dialog');
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction(() => document.querySelector('.item-menu')?.getAttribute('role') === 'menu');
    await page.keyboard.press('End');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => document.querySelector('.item-menu strong')?.textContent === '优先级');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    assert.equal((await savedTodo(page, report.id, (t) => t.priority === 2)).priority, 2);
    await page.waitForFunction(() => document.activeElement?.classList.contains('todo-item'));
    assert.equal(await row(page, '写周报').locator('b.priority.p2').innerText(), '!!');

    // Escape closes the menu and gives the focus back to the row.
    await row(page, '写周报').locator('.item-more').focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('.item-menu')?.contains(document.activeElement));
    await page.keyboard.press('Escape');
    assert.equal(await menu(page).count(), 0);
    await page.waitForFunction(() => document.activeElement?.classList.contains('todo-item'));
  },

  'a right-click opens the item menu without focusing an entry; the first arrow reaches one': async (page, baseUrl) => {
    await openBoard(page, baseUrl, { todos: [todo({ title: '写周报' })] });
    const focusedEntry = () => page.evaluate(() => {
      const active = document.activeElement;
      return active?.classList.contains('item-menu') ? 'the menu' : active?.textContent?.trim();
    });
    for (const [key, entry] of [['ArrowDown', '编辑标题'], ['ArrowUp', '移到回收站']]) {
      await row(page, '写周报').locator('.todo-title').click({ button: 'right' });
      await menu(page).waitFor();
      assert.equal(await focusedEntry(), 'the menu');
      await page.keyboard.press(key);
      assert.equal(await focusedEntry(), entry, key);
      await page.keyboard.press('Escape');
      await menu(page).waitFor({ state: 'detached' });
    }
  },

  'the tag form says what is wrong with the name as it stands': async (page, baseUrl) => {
    const tag = { id: 'g1', name: 'Work', color: '#5B8C5A', sortOrder: 1 };
    await openBoard(page, baseUrl, { todos: [todo({ title: '写周报' })], tags: [tag] });
    await openMenuPage(page, '写周报', '标签');
    await menu(page).getByRole('button', { name: '＋ 新建标签' }).click();
    const name = field(page, '标签名称');
    const message = menu(page).locator('.tag-error');
    await name.press('Enter');
    assert.equal(await message.textContent(), '请输入标签名称');
    for (const [typed, shown] of [[' work ', '已有同名标签'], ['', '请输入标签名称'], ['学习', '']]) {
      await name.fill(typed);
      assert.equal(await message.textContent(), shown, JSON.stringify(typed));
    }
    await name.press('Enter');
    assert.deepEqual(await menu(page).locator('label').allInnerTexts(), ['Work', '学习']);
  },

  'steps are added, ticked and removed in the details': async (page, baseUrl) => {
    const trip = todo({ title: '准备出差', notes: '带上合同和发票' });
    await openBoard(page, baseUrl, { todos: [trip] });
    assert.equal(await row(page, '准备出差').locator('.notes-preview').innerText(), '详情　带上合同和发票');
    await row(page, '准备出差').locator('.todo-title').click();
    const composer = page.getByRole('textbox', { name: '添加步骤' });
    await composer.fill('订机票');
    await composer.press('Enter');
    await composer.fill('   ');
    await composer.press('Enter');
    await composer.fill('订酒店');
    await composer.press('Enter');
    await page.getByRole('checkbox', { name: '订机票' }).check();
    let saved = await savedTodo(page, trip.id, (t) => t.steps.length === 2 && t.steps[0].isDone);
    assert.deepEqual(saved.steps.map((s) => [s.title, s.isDone]), [['订机票', true], ['订酒店', false]]);
    assert.match(await row(page, '准备出差').locator('.todo-meta').innerText(), /1\/2步/);
    // Removed by keyboard, a step leaves the focus in the steps: on the next one's button, then
    // on the step field.
    const focusedLabel = () => page.evaluate(() => document.activeElement?.getAttribute('aria-label'));
    await page.locator('.todo-steps li', { hasText: '订机票' }).getByRole('button', { name: '删除步骤' }).focus();
    await page.keyboard.press('Enter');
    saved = await savedTodo(page, trip.id, (t) => t.steps.length === 1);
    assert.equal(saved.steps[0].title, '订酒店');
    assert.equal(await focusedLabel(), '删除步骤');
    await page.keyboard.press('Space');
    await savedTodo(page, trip.id, (t) => t.steps.length === 0);
    assert.equal(await focusedLabel(), '添加步骤');
    await composer.fill('订酒店');
    await composer.press('Enter');
    await page.locator('.todo-steps li', { hasText: '订酒店' }).getByRole('button', { name: '删除步骤' }).click();
    saved = await savedTodo(page, trip.id, (t) => t.steps.length === 0);
    assert.equal(await row(page, '准备出差').locator('.notes-preview').count(), 0);
    await page.getByRole('button', { name: '收起', exact: true }).click();
    assert.equal(await page.locator('.todo-details').count(), 0);
  },

  'a day grid is one Tab stop, the selected day, walked inside by the arrows': async (page, baseUrl) => {
    const rent = todo({ title: '交房租' });
    await openBoard(page, baseUrl, { todos: [rent] });
    const focusedDay = () => page.evaluate(() => {
      const focused = document.activeElement;
      return focused?.closest('.month-grid') ? focused.getAttribute('aria-label') : null;
    });
    const expectStops = async (grid, selected) => {
      const stops = await grid.locator('button[tabindex="0"]').evaluateAll((days) => days.map((d) => d.getAttribute('aria-label')));
      assert.deepEqual(stops, [selected]);
    };
    // The board's month: the selected day is the one stop; an arrow walks; Tab leaves the grid and
    // Shift+Tab comes back to the day walked to.
    await page.getByRole('button', { name: '本月' }).click();
    const board = page.locator('.todo-board .month-grid');
    await expectStops(board, '2025-03-12');
    await board.getByRole('button', { name: '2025-03-12' }).focus();
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedDay(), '2025-03-19');
    await page.keyboard.press('Tab');
    assert.equal(await focusedDay(), null);
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focusedDay(), '2025-03-19');
    // The picker: one stop in its dialog's Tab order, and the arrows walk into the next month.
    await openMenuPage(page, '交房租', '设置提醒');
    const picker = menu(page).locator('.month-grid');
    await expectStops(picker, '2025-03-12');
    await picker.getByRole('button', { name: '2025-03-12' }).focus();
    await page.keyboard.press('Tab');
    assert.equal(await focusedDay(), null);
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focusedDay(), '2025-03-12');
    for (let i = 0; i < 3; i += 1) await page.keyboard.press('ArrowDown');
    assert.equal(await focusedDay(), '2025-04-02');
  },

  'a rename is committed on Enter, kept when blank, and committed when the row loses focus': async (page, baseUrl) => {
    const call = todo({ title: '打电话' });
    await openBoard(page, baseUrl, { todos: [call, todo({ title: '别的事' })] });
    const rowFocused = () => row(page, '打电话').evaluate((item) => item === document.activeElement);
    for (const key of ['Escape', 'Enter']) {
      await row(page, '打电话').locator('.todo-title').dblclick();
      await page.locator('.title-editor').fill('   ');
      await page.locator('.title-editor').press(key);
      assert.equal(await rowFocused(), true, `the row keeps the focus after ${key}`);
    }
    assert.equal(await row(page, '打电话').count(), 1);
    await row(page, '打电话').locator('.todo-title').dblclick();
    await page.locator('.title-editor').fill('给妈妈打电话');
    await row(page, '别的事').locator('.todo-title').click();
    assert.equal((await savedTodo(page, call.id, (t) => t.title === '给妈妈打电话')).title, '给妈妈打电话');
  },

  'the advanced reminders keep their limits and say why': async (page, baseUrl) => {
    // The to-do's own reminder at 10:10 while it is 10:00.
    const meeting = todo({ title: '开会', remindAt: '2025-03-12T10:10:00.000' });
    const undated = todo({ title: '无提醒', remindAt: null });
    await openBoard(page, baseUrl, { todos: [meeting, undated] });
    const dialog = page.locator('.advanced-reminder-dialog');
    const status = dialog.getByRole('status');
    const openDialog = async (title) => {
      await openMenuPage(page, title, '设置提醒');
      await menu(page).getByRole('button', { name: '打开' }).click();
      await dialog.waitFor();
    };

    await openDialog('无提醒');
    await dialog.getByRole('button', { name: '提前15分钟' }).click();
    assert.equal(await status.innerText(), '请先设置一个基础到点提醒');
    await dialog.getByRole('button', { name: '设置', exact: true }).click();
    assert.equal(await status.innerText(), '请先设置一个基础到点提醒');
    await dialog.getByRole('button', { name: '2025-03-13' }).click();
    await dialog.getByRole('button', { name: '添加这个时间' }).click();
    assert.equal(await status.innerText(), '已添加额外提醒');
    await page.keyboard.press('Escape');
    assert.equal(await dialog.count(), 0);

    await openDialog('开会');
    await dialog.getByRole('button', { name: '提前15分钟' }).click();
    assert.equal(await status.innerText(), '提前后的时间已经过去，请缩短提前量');
    await dialog.getByRole('spinbutton', { name: '提前量' }).fill('5');
    await dialog.getByRole('button', { name: '添加', exact: true }).click();
    assert.equal(await status.innerText(), '已添加提前提醒');
    await dialog.getByRole('spinbutton', { name: '间隔分钟' }).fill('60');
    await dialog.getByRole('spinbutton', { name: '最多次数' }).fill('9');
    await dialog.getByRole('button', { name: '设置', exact: true }).click();
    assert.equal(await status.innerText(), '已设置最多 6 次后续提醒');
    await dialog.getByRole('button', { name: '设置', exact: true }).click();
    assert.equal(await status.innerText(), '该时间已有提醒');
    assert.deepEqual(await dialog.locator('.advanced-reminder-list strong').allInnerTexts(), [
      '提前5分钟提醒',
      '未完成时每1小时提醒',
    ]);
    assert.match(await dialog.locator('.advanced-reminder-list li').nth(1).innerText(), /还会重复 5 次/);

    await dialog.getByRole('button', { name: '删除提前5分钟提醒' }).click();
    assert.equal(await status.innerText(), '提醒已删除');

    // Quiet hours: an emptied time keeps the stored one.
    await dialog.getByRole('switch', { name: '未开启' }).click();
    assert.equal(await status.innerText(), '勿扰时段已更新');
    await dialog.getByLabel('勿扰开始').fill('23:15');
    assert.equal(await status.innerText(), '勿扰时段已更新');
    await dialog.getByLabel('勿扰开始').fill('');
    assert.equal(await status.innerText(), '请填写完整的时间，勿扰时段未更改');
    await page.waitForFunction(() => window.__fakeShell.saved?.settings.quietHoursStart === '23:15');
    const settings = await page.evaluate(() => window.__fakeShell.saved.settings);
    assert.equal(settings.quietHoursEnabled, true);
    await dialog.getByRole('switch', { name: '已开启' }).click();
    assert.equal(await status.innerText(), '勿扰时段已关闭');
    await dialog.getByRole('button', { name: '完成', exact: true }).click();
    assert.equal(await dialog.count(), 0);
    assert.match(await row(page, '开会').locator('.todo-meta').innerText(), /另有 1 条提醒/);
  },

  'eight advanced reminders fill the list': async (page, baseUrl) => {
    const busy = todo({ title: '忙碌', remindAt: '2025-03-14T10:00:00.000' });
    const advancedReminders = Array.from({ length: 8 }, (_, i) => ({
      id: `r${i}`, todoId: busy.id, remindAt: `2025-03-13T0${i}:00:00.000`, kind: 'custom', label: `额外${i}`,
      offsetMinutes: null, repeatIntervalMinutes: null, repeatRemaining: 0, status: 'scheduled', firedAt: null,
      dismissedAt: null, createdAt: '2025-03-01T08:00:00.000', updatedAt: '2025-03-01T08:00:00.000',
    }));
    await openBoard(page, baseUrl, { todos: [busy], advancedReminders });
    await openMenuPage(page, '忙碌', '设置提醒');
    await menu(page).getByRole('button', { name: '打开' }).click();
    const dialog = page.locator('.advanced-reminder-dialog');
    assert.match(await dialog.locator('.advanced-section-title').first().innerText(), /8\/8/);
    assert.equal(await dialog.getByRole('button', { name: '添加', exact: true }).isDisabled(), true);
    assert.equal(await dialog.getByRole('button', { name: '添加这个时间' }).isDisabled(), true);
    await dialog.getByRole('button', { name: '提前1天' }).click();
    assert.equal(await dialog.getByRole('status').innerText(), '一个待办最多设置 8 条高级提醒');
  },
};
