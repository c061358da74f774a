// The search, undated, reminder, tag, trash, archive and note drawers, opened and used as a user would.
import assert from 'node:assert/strict';
import { answerQuestion, note, openPanel, savedWhen, snapshot, tag, todo } from './drawerFixtures.mjs';

async function openFromMenu(page, item) {
  await page.getByRole('button', { name: '打开应用菜单' }).click();
  await page.getByRole('menu', { name: '应用菜单' }).getByRole('menuitem', { name: item }).click();
}

const pad = (n) => String(n).padStart(2, '0');
const words = (texts) => texts.map((text) => text.replace(/\s+/g, ' ').trim());
const localStamp = (d) =>
  `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;

export const tests = {
  'search lists 60 of 80 matches; a click closes the drawer and focuses the row': async (page, baseUrl) => {
    const todos = Array.from({ length: 80 }, (_, i) =>
      todo({ title: `季度报告 ${i}`, createdAt: `2025-03-01T08:${pad(i % 60)}:00.000`, sortOrder: i }));
    todos.push(todo({ title: '别的事', steps: [{ id: 's1', title: '预订会议室', isDone: false }] }));
    await openPanel(page, baseUrl, snapshot({ todos }));
    await openFromMenu(page, '搜索待办');
    const drawer = page.locator('.search-drawer');
    const input = drawer.getByPlaceholder('输入关键词搜索全部待办');
    assert.equal(await input.evaluate((el) => el === document.activeElement), true);
    await input.type('季度报告');
    assert.equal(await drawer.locator('.search-count').innerText(), '60 项');
    await input.fill('会议室');
    // Cards skip their rendering until first seen, so read their text, not their rendered text.
    assert.deepEqual(await drawer.locator('.search-card b').allTextContents(), ['别的事']);
    await input.fill('没有这种事');
    assert.equal(await drawer.locator('.search-empty').innerText(), '没有找到相关待办');

    // The last rows of the list are not in the page until shown: the reveal scrolls to one.
    await input.fill('季度报告 77');
    await drawer.locator('.search-card').click();
    await drawer.waitFor({ state: 'detached' });
    const row = page.locator(`[data-todo-id="${todos[77].id}"]`);
    await row.waitFor();
    assert.match(await row.getAttribute('class'), /\bfocused\b/);
    await page.waitForFunction((id) => {
      const box = document.querySelector(`[data-todo-id="${id}"]`)?.getBoundingClientRect();
      return box && box.top >= 0 && box.bottom <= innerHeight;
    }, todos[77].id);
  },

  'opening the system menu closes an open drawer': async (page, baseUrl) => {
    await openPanel(page, baseUrl, snapshot());
    await openFromMenu(page, '搜索待办');
    await page.getByRole('button', { name: '打开应用菜单' }).click();
    await page.locator('.search-drawer').waitFor({ state: 'detached' });
    assert.equal(await page.getByRole('menu', { name: '应用菜单' }).isVisible(), true);
  },

  'undated batch: select the listed cards, delete dismissed then accepted': async (page, baseUrl) => {
    const todos = ['写周报', '买菜', '修自行车', '周报模板'].map((title, i) => todo({ title, sortOrder: i }));
    await openPanel(page, baseUrl, snapshot({ todos }));
    await openFromMenu(page, '待安排');
    const drawer = page.locator('.unplanned-drawer');
    assert.equal(await drawer.locator('header span').first().innerText(), '4 项还没有日期');
    await drawer.getByRole('button', { name: '批量管理' }).click();
    const remove = drawer.locator('.unplanned-batch-bar').getByRole('button', { name: '删除' });
    assert.equal(await remove.isDisabled(), true);
    assert.equal(await drawer.locator('.unplanned-batch-bar span').innerText(), '请选择待办');

    // An earlier choice outside the query stays selected through "全选当前" and "取消全选".
    await drawer.getByRole('checkbox', { name: '选择买菜' }).check();
    await drawer.getByPlaceholder('搜索待安排事项').fill('周报');
    await drawer.getByRole('button', { name: '全选当前' }).click();
    assert.equal(await drawer.locator('.unplanned-selection-bar span').innerText(), '已选择 3 项');
    await drawer.getByRole('button', { name: '取消全选' }).click();
    assert.equal(await drawer.locator('.unplanned-selection-bar span').innerText(), '已选择 1 项');
    await drawer.getByRole('button', { name: '全选当前' }).click();

    const asked = [];
    await remove.click();
    asked.push(await answerQuestion(page, false, { key: 'Escape' }));
    assert.equal(await drawer.locator('.unplanned-batch-bar span').first().innerText(), '已选 3 项');
    await remove.click();
    asked.push(await answerQuestion(page, true));
    const saved = await savedWhen(page, (s) => s.todos.filter((t) => t.deletedAt).length === 3);
    assert.deepEqual(asked, ['将 3 项待办移到回收站？', '将 3 项待办移到回收站？']);
    assert.deepEqual(saved.todos.filter((t) => !t.deletedAt).map((t) => t.title), ['修自行车']);
    assert.equal(await drawer.getByRole('button', { name: '批量管理' }).isVisible(), true);
  },

  'undated: scheduling the last card in batch mode ends batch mode; Escape steps back': async (page, baseUrl) => {
    await openPanel(page, baseUrl, snapshot({ todos: [todo({ title: '唯一一件' })] }));
    await openFromMenu(page, '待安排');
    const drawer = page.locator('.unplanned-drawer');
    await drawer.getByRole('button', { name: '批量管理' }).click();
    await drawer.getByRole('button', { name: '全选当前' }).click();
    await drawer.locator('.unplanned-batch-bar').getByRole('button', { name: '安排' }).click();
    assert.equal(await drawer.locator('.unplanned-action-panel > header strong').innerText(), '安排日期');
    await page.keyboard.press('Escape');
    await drawer.locator('.unplanned-action-panel').waitFor({ state: 'detached' });
    await drawer.locator('.unplanned-batch-bar').getByRole('button', { name: '安排' }).click();
    await drawer.locator('.unplanned-quick-dates').getByRole('button', { name: '明天' }).click();
    const saved = await savedWhen(page, (s) => s.todos[0].dueDate !== null);
    const tomorrow = new Date(Date.now() + 86_400_000);
    assert.equal(saved.todos[0].dueDate, `${localStamp(tomorrow).slice(0, 10)}T00:00:00`);
    assert.equal(await drawer.locator('header span').first().innerText(), '所有事项都已安排');
    assert.equal(await drawer.locator('.unplanned-batch-bar').count(), 0);
    await page.keyboard.press('Escape');
    await drawer.waitFor({ state: 'detached' });
  },

  'reminder centre: "明天此时" for an 08:30 reminder snoozes to 08:30 tomorrow': async (page, baseUrl) => {
    const todos = [
      todo({ title: '吃药', remindAt: '2025-03-12T08:30:00.000', reminderFired: true }),
      todo({ title: '回电话', remindAt: '2025-03-12T09:00:00.000', reminderFired: true }),
    ];
    await openPanel(page, baseUrl, snapshot({ todos }), { clock: new Date(2025, 2, 12, 21, 5) });
    // The badge pulses; with reduced motion it holds still long enough to be clicked.
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.locator('.rail-reminder-badge').click();
    const drawer = page.locator('.reminder-center');
    assert.equal(await drawer.locator('header span').first().innerText(), '2 条待处理提醒');
    const card = drawer.locator('.reminder-card', { hasText: '吃药' });
    assert.match(await card.locator('em').innerText(), /^提醒时间 3\/12 08:30$/);
    await card.getByRole('button', { name: '稍后处理' }).click();
    // A custom time earlier today is not a later moment: nothing happens.
    await card.locator('.calendar-apply').click();
    assert.equal(await card.locator('.reminder-snooze-panel').isVisible(), true);
    await card.getByRole('button', { name: '明天此时' }).click();
    const saved = await savedWhen(page, (s) => !s.todos[0].reminderFired);
    assert.equal(saved.todos[0].remindAt, '2025-03-13T08:30:00.000');
    assert.equal(await drawer.locator('.reminder-card').count(), 1);

    await drawer.getByRole('button', { name: '忽略' }).click();
    assert.equal(await drawer.locator('.reminder-empty strong').innerText(), '提醒都处理好了');
    await savedWhen(page, (s) => s.todos[1].remindAt === null);
  },

  'tag manager: a name equal to another once trimmed and lower-cased is refused': async (page, baseUrl) => {
    const work = tag({ name: 'work' });
    const todos = [todo({ tagIds: [work.id] }), todo({ tagIds: [work.id] }),
      todo({ tagIds: [work.id], deletedAt: '2025-03-01T09:00:00.000' })];
    await openPanel(page, baseUrl, snapshot({ todos, tags: [work] }));
    await openFromMenu(page, '标签管理');
    const drawer = page.locator('.tag-manager-drawer');
    const input = drawer.locator('#new-tag-name');
    assert.equal(await input.evaluate((el) => el === document.activeElement), true);
    assert.match(await drawer.locator('.tag-manager-card').innerText(), /2 项待办正在使用/);
    await input.fill(' Work ');
    await input.press('Enter');
    assert.equal(await drawer.locator('.tag-create-form .tag-error').innerText(), '已有同名标签');
    await input.fill('  ');
    await drawer.getByRole('button', { name: '创建' }).click();
    assert.equal(await drawer.locator('.tag-create-form .tag-error').innerText(), '请输入标签名称');

    await drawer.getByRole('button', { name: '选择颜色 #4D7FA8' }).first().click();
    await input.fill('家务');
    await input.press('Enter');
    const saved = await savedWhen(page, (s) => s.tags.length === 2);
    assert.deepEqual(saved.tags.map((t) => [t.name, t.color]), [['work', '#E8734A'], ['家务', '#4D7FA8']]);
    assert.equal(await input.inputValue(), '');

    // Escape while renaming cancels the rename only; the next Escape closes the drawer.
    await drawer.locator('.tag-manager-card', { hasText: 'work' }).getByRole('button', { name: '重命名' }).click();
    await page.keyboard.type('x');
    await page.keyboard.press('Escape');
    assert.equal(await drawer.locator('.inline-tag-form').count(), 0);
    assert.equal(await drawer.isVisible(), true);
    await page.keyboard.press('Escape');
    await drawer.waitFor({ state: 'detached' });
  },

  'trash: "清空" names the count and asks first': async (page, baseUrl) => {
    const gone = (title, extra = {}) => todo({ title, deletedAt: '2025-03-01T09:00:00.000', ...extra });
    const todos = [gone('旧票据', { steps: [{ id: 's', title: '扫描发票', isDone: false }] }), gone('甲'), gone('乙'),
      todo({ title: '还在' })];
    await openPanel(page, baseUrl, snapshot({ todos }));
    await openFromMenu(page, '待办回收站');
    const drawer = page.locator('.trash-drawer');
    await drawer.getByPlaceholder('搜索已删除的待办').fill('发票');
    assert.deepEqual(await drawer.locator('.trash-card strong').allInnerTexts(), ['旧票据']);
    assert.match(await drawer.locator('.trash-card small').innerText(), /^删除于 3\/1 09:00 · 1 个步骤$/);
    await drawer.locator('.trash-card').getByRole('button', { name: '恢复' }).click();
    await savedWhen(page, (s) => s.todos.find((t) => t.title === '旧票据').deletedAt === null);

    const asked = [];
    await drawer.getByRole('button', { name: '清空' }).click();
    asked.push(await answerQuestion(page, false));
    await drawer.getByRole('button', { name: '清空' }).click();
    asked.push(await answerQuestion(page, true, { key: 'Enter' }));
    const saved = await savedWhen(page, (s) => s.todos.length === 2);
    assert.deepEqual(asked, Array(2).fill('永久删除回收站中的 2 项待办？此操作无法撤销。'));
    assert.deepEqual(saved.todos.map((t) => t.title).sort(), ['旧票据', '还在']);
    assert.equal(await drawer.getByRole('button', { name: '清空' }).count(), 0);
    assert.equal(await drawer.locator('.trash-empty').innerText(), '没有匹配的待办');
  },

  'archive: grouped by day, the detail opens and restores with a notice': async (page, baseUrl) => {
    const notes = [
      note({ title: '旧计划', isArchived: true, archivedAt: '2025-03-09T10:00:00.000', content: '第一行', archivedFromIndex: 0 }),
      note({ title: '无时间', isArchived: true, archivedAt: null }),
      note({ title: '在用', sortOrder: 1 }),
    ];
    await openPanel(page, baseUrl, snapshot({ notes }), { clock: new Date(2025, 2, 10, 12, 0) });
    await page.locator('.archive-action').click();
    const drawer = page.locator('.archive-drawer');
    assert.deepEqual(words(await drawer.locator('.archive-group h3').allInnerTexts()), ['昨天 1', '更早 1']);
    await drawer.locator('.archive-card-copy', { hasText: '旧计划' }).click();
    const detail = page.locator('.archive-detail-dialog');
    assert.equal(await detail.locator('textarea').inputValue(), '第一行');
    assert.equal(await drawer.getAttribute('aria-hidden'), 'true');
    assert.match(await detail.innerText(), /归档：2025年3月9日 10:00/);
    await page.keyboard.press('Escape');
    await detail.waitFor({ state: 'detached' });
    assert.equal(await drawer.isVisible(), true);

    const notices = page.evaluate(() => new Promise((resolve) =>
      window.addEventListener('pinlet-notice', (event) => resolve(event.detail), { once: true })));
    await drawer.locator('.archive-card', { hasText: '旧计划' }).getByRole('button', { name: '恢复' }).click();
    assert.deepEqual(await notices, { title: '已恢复', message: '「旧计划」已恢复到原位置', success: true });
    const saved = await savedWhen(page, (s) => !s.categories.find((c) => c.title === '旧计划').isArchived);
    assert.deepEqual(saved.categories.filter((c) => c.kind === 0 && !c.isArchived).map((c) => c.title), ['旧计划', '在用']);
  },

  'note navigator: active notes only, the active one marked, a click opens it': async (page, baseUrl) => {
    const notes = Array.from({ length: 9 }, (_, i) => note({ title: `便签${i + 1}`, sortOrder: i + 1, content: i === 4 ? '  买牛奶  ' : '' }));
    notes.push(note({ title: '已归档', isArchived: true, archivedAt: '2025-03-01T09:00:00.000' }));
    await openPanel(page, baseUrl, snapshot({ notes, settings: { activeCategoryId: notes[1].id } }));
    await page.locator('.notes-more-action').click();
    const drawer = page.locator('.note-navigator');
    const entries = drawer.locator('.note-navigator-list button');
    assert.equal(await entries.count(), 9);
    assert.match(await drawer.locator('.note-navigator-list button.active').innerText(), /便签2/);
    await drawer.getByPlaceholder('搜索便签名称或内容').fill('牛奶');
    assert.deepEqual(words(await entries.allInnerTexts()), ['便签5 买牛奶 ›']);
    await entries.first().click();
    await drawer.waitFor({ state: 'detached' });
    await savedWhen(page, (s) => s.settings.activeCategoryId === notes[4].id);
  },
};
