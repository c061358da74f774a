// The page's layers and its texts at the panel's default 480 x 680: what lies over what where
// they meet, and texts that must be neither cut, hidden nor run together.
import assert from 'node:assert/strict';
import { installFakeShell, shellCalls } from './fakeShell.mjs';
import { decodePng } from './png.mjs';
import { openPanel, snapshot, tag, todo } from './drawerFixtures.mjs';
import { assertNoTooltipOn, tooltipOn } from './tooltips.mjs';

const clock = new Date(2025, 2, 12, 10, 0);
const today = '2025-03-12T00:00:00';

async function openAt480(page, baseUrl, data, answers = {}) {
  await page.setViewportSize({ width: 480, height: 680 });
  await page.clock.install({ time: clock });
  await installFakeShell(page, { snapshot: data, answers: { list_backups: { value: [] }, ...answers } });
  await page.goto(baseUrl);
  await page.locator('.app-shell').waitFor();
}

async function openMenuEntry(page, entry) {
  await page.getByRole('button', { name: '打开应用菜单' }).click();
  await page.getByRole('menuitem', { name: entry }).click();
}

async function openSettingsPage(page, label) {
  await openMenuEntry(page, '设置');
  await page.locator('.settings-dialog').getByRole('tab', { name: label }).click();
}

const centre = (box) => ({ x: box.x + box.width / 2, y: box.y + box.height / 2 });
const inside = (point, box) =>
  point.x >= box.x && point.x <= box.x + box.width && point.y >= box.y && point.y <= box.y + box.height;
const box = (locator) => locator.boundingBox();
/** Whether an element's text overflows its own box (cut off by an ellipsis or a clip). */
const overflows = (locator) => locator.evaluate((element) => element.scrollWidth > element.clientWidth);
const css = (locator, property) =>
  locator.evaluate((element, name) => getComputedStyle(element).getPropertyValue(name), property);

export const tests = {
  'a to-do menu opened where a toast lies takes the click, not the toast': async (page, baseUrl) => {
    // A reminder's toast, which stays until it is answered.
    const todos = Array.from({ length: 14 }, (_, n) => todo({ title: `事项${n + 1}`, dueDate: today, sortOrder: n }));
    todos[0].remindAt = '2025-03-12T09:59:00.000';
    await openAt480(page, baseUrl, snapshot({ todos }));
    const toast = page.locator('.notice-toast');
    await toast.waitFor();

    // A right-click at the right of a row, just high enough for the menu to open below the
    // pointer: the menu then reaches down to the toast, and opens to the left of the pointer.
    const menu = page.locator('.item-menu');
    await page.mouse.click(460, 200, { button: 'right' });
    const height = (await box(menu)).height;
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    const count = await page.locator('.todo-item').count();
    await page.mouse.click(460, 680 - 8 - height - 6, { button: 'right' });
    const entry = menu.getByRole('menuitem', { name: /移到回收站/ });
    const point = centre(await box(entry));
    assert.ok(inside(point, await box(toast)), 'the entry lies over the toast');
    await page.mouse.click(point.x, point.y);
    await page.waitForFunction((before) => document.querySelectorAll('.todo-item').length === before - 1, count);
  },

  "a dialog's backdrop lies over the resize grips: a press on one starts no resize": async (page, baseUrl) => {
    await openAt480(page, baseUrl, snapshot());
    await openMenuEntry(page, '设置');
    const west = centre(await box(page.locator('.resize-w')));
    await page.mouse.click(west.x, west.y);
    await page.locator('.settings-dialog').waitFor({ state: 'detached' });
    assert.deepEqual(await shellCalls(page, 'window.start_resize_dragging'), []);
  },

  'a modal backdrop tints the panel card only, leaving the rail column and the corners as they were': async (page, baseUrl) => {
    await openAt480(page, baseUrl, snapshot());
    const shot = async () => decodePng(await page.screenshot({ omitBackground: true }));
    const before = await shot();
    await openMenuEntry(page, '设置');
    await page.waitForTimeout(300); // the backdrop's blur has settled
    const after = await shot();
    // The rail's empty column below the tabs, and the window's corner beyond the card's rounding.
    for (const [x, y] of [[28, 640], [479, 679]]) {
      assert.equal(after.alpha(x, y), before.alpha(x, y), `alpha at ${x},${y}`);
    }
    // The card below the dialog is tinted.
    assert.notDeepEqual(after.rgb(300, 640), before.rgb(300, 640));
  },

  'a reminder toast draws its main action filled, in the full and in the compact form': async (page, baseUrl) => {
    const due = todo({ title: '交房租', dueDate: today, remindAt: '2025-03-12T09:59:00.000' });
    await openAt480(page, baseUrl, snapshot({ todos: [due] }));
    const toast = page.locator('.notice-toast.actionable');
    const expectFilled = async (name) => {
      const button = toast.getByRole('button', { name, exact: true });
      const [ground, text] = [await css(button, 'background-color'), await css(button, 'color')];
      assert.notEqual(ground, text, `${name}: text and ground differ`);
      assert.equal(text, 'rgb(255, 255, 255)');
      assert.equal(ground, 'rgb(232, 115, 74)');
    };
    await toast.getByRole('button', { name: '完成' }).waitFor();
    await expectFilled('完成');
    await page.clock.runFor(15_000);
    await toast.getByRole('button', { name: '查看' }).waitFor();
    await expectFilled('查看');
  },

  "in the smallest panel no button's label breaks: the undated batch bar, the reminder presets, the week report": async (page, baseUrl) => {
    const lines = (locator) => locator.evaluate((element) => {
      const range = document.createRange();
      range.selectNodeContents(element);
      return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
    });
    const assertOneLine = async (buttons, what) => {
      for (const button of await buttons.all()) {
        assert.equal(await lines(button), 1, `${what}: "${await button.innerText()}" on one line`);
      }
    };
    await openAt480(page, baseUrl, snapshot({ todos: [todo({ title: '想读的书单' }), todo({ title: '开会', dueDate: today, sortOrder: 1 })] }));
    await page.setViewportSize({ width: 360, height: 300 });

    await openMenuEntry(page, /待安排/);
    const undated = page.locator('.unplanned-drawer');
    await undated.getByRole('button', { name: '批量管理' }).click();
    await assertOneLine(undated.locator('.unplanned-batch-bar button'), 'the batch bar');
    await page.keyboard.press('Escape');  // out of the batch mode, then out of the drawer
    await page.keyboard.press('Escape');
    await undated.waitFor({ state: 'detached' });

    const meeting = page.locator('.todo-item', { hasText: '开会' });
    await meeting.hover();
    await meeting.locator('.item-more').click();
    await page.locator('.item-menu').getByRole('menuitem', { name: '设置提醒' }).click();
    await page.locator('.item-menu').getByRole('button', { name: '打开' }).click();
    await assertOneLine(page.locator('.advanced-reminder-presets button'), 'the reminder presets');
    await page.keyboard.press('Escape');

    await page.getByRole('button', { name: '本周', exact: true }).click();
    await page.getByRole('button', { name: /本周归纳/ }).click();
    await assertOneLine(page.locator('.week-report-card footer button'), 'the week report');
  },

  'a row shows its facts whole where there is room, and the count of the others always': async (page, baseUrl) => {
    const busy = todo({ title: '开会', dueDate: today, remindAt: '2025-03-12T12:00:00.000', repeatRule: 'daily',
      steps: [{ id: 's1', title: '带电脑', isDone: false }, { id: 's2', title: '订会议室', isDone: false }] });
    const long = todo({ title: '整理季度报告并发给团队里的每一位同事', dueDate: today, sortOrder: 1,
      remindAt: '2025-03-12T15:30:00.000', repeatRule: 'weekdays', steps: busy.steps });
    await openAt480(page, baseUrl, snapshot({ todos: [busy, long] }));
    for (const [width, whole] of [[480, true], [330, false]]) {
      await page.setViewportSize({ width, height: 680 });
      for (const item of [busy, long]) {
        const row = page.locator(`.todo-item[data-todo-id="${item.id}"]`);
        const facts = row.locator('.todo-meta');
        if (whole) {
          assert.equal(await overflows(facts.locator('span').first()), false, `${item.title} at ${width}`);
          assert.match(await facts.innerText(), /提醒 3\/12 \d\d:\d\d · ↻ /);
        }
        const more = await box(facts.locator('.summary-more'));
        const rowBox = await box(row);
        assert.equal(await facts.locator('.summary-more').innerText(), '+1');
        assert.ok(more.width > 0 && more.x + more.width <= rowBox.x + rowBox.width, `+1 shown at ${width}`);
      }
    }
  },

  'a very long title takes a few lines in its row and stays whole in the tooltip and the editor, a short one has no tooltip': async (page, baseUrl) => {
    const title = '很长的标题'.repeat(2_000);
    const item = todo({ title, dueDate: today });
    await openAt480(page, baseUrl, snapshot({ todos: [item, todo({ title: '买菜', dueDate: today, sortOrder: 1 })] }));
    const short = page.locator('.todo-item .todo-title', { hasText: '买菜' });
    await assertNoTooltipOn(page, short, 'a title in full view has no tooltip');
    const row = page.locator('.todo-item').first();
    assert.ok((await box(row.locator('.todo-title'))).height <= 3 * 21, 'the title takes at most three lines');
    assert.equal(await tooltipOn(page, row.locator('.todo-title')), title);
    await row.locator('.todo-title').dblclick();
    assert.equal(await row.locator('.title-editor').inputValue(), title);
  },

  'backup rows stack the kind over the time and keep their three actions on one line': async (page, baseUrl) => {
    const backups = Array.from({ length: 8 }, (_, n) => ({
      name: `manual-2026121${n}-121448.db`, createdAt: `2026-12-1${n}T12:14:48+08:00`, sizeBytes: 131_072, automatic: n % 2 === 0,
    }));
    await openAt480(page, baseUrl, snapshot(), { list_backups: { value: backups } });
    await openSettingsPage(page, '数据');
    const rows = page.locator('.backup-list li');
    await rows.first().waitFor();
    assert.ok(await page.locator('.backup-list').evaluate((list) => list.scrollHeight > list.clientHeight), 'the list scrolls');
    for (let n = 0; n < backups.length; n += 1) {
      const row = rows.nth(n);
      const [kind, time] = [await box(row.locator('strong')), await box(row.locator('small'))];
      assert.ok(kind.y + kind.height <= time.y, `row ${n}: the time under the kind`);
      const tops = await Promise.all([0, 1, 2].map(async (b) => (await box(row.locator('.backup-actions button').nth(b))).y));
      assert.equal(new Set(tops).size, 1, `row ${n}: the actions on one line`);
    }
  },

  'the template form puts its hint under the heading and shows each tag with its dot and its state': async (page, baseUrl) => {
    const work = tag({ name: '工作', color: '#4D7FA8' });
    const home = tag({ name: '生活', color: '#5B8C5A', sortOrder: 1 });
    await openAt480(page, baseUrl, snapshot({ tags: [work, home] }));
    await openMenuEntry(page, /待办模板/);
    const heading = page.locator('.template-form-heading');
    const [title, hint] = [await box(heading.locator('strong')), await box(heading.locator('span'))];
    assert.ok(title.y + title.height <= hint.y, 'the hint under the heading');

    const chosen = page.locator('.template-tags button', { hasText: '工作' });
    const other = page.locator('.template-tags button', { hasText: '生活' });
    await chosen.click();
    assert.equal(await chosen.getAttribute('aria-pressed'), 'true');
    assert.notEqual(await css(chosen, 'background-color'), await css(other, 'background-color'));
    const dot = chosen.locator('.tag-dot');
    assert.equal((await box(dot)).width, 8);
    assert.equal(await css(dot, 'background-color'), 'rgb(77, 127, 168)');
  },

  'the feedback pictures stay inside their card, with even gaps': async (page, baseUrl) => {
    await openAt480(page, baseUrl, snapshot());
    await openSettingsPage(page, '反馈');
    const png = (name) => ({ name, mimeType: 'image/png', buffer: Buffer.from('89504e470d0a1a0a', 'hex') });
    await page.locator('.attachment-add input').setInputFiles([png('第一张截图.png'), png('2.png')]);
    const card = page.locator('.feedback-attachments');
    await card.locator('.attachment-list li').nth(1).waitFor();
    assert.equal(await overflows(card), false, 'nothing sticks out of the card');
    const cardBox = await box(card);
    for (const part of ['h4', 'p', '.attachment-list', '.attachment-add']) {
      const partBox = await box(card.locator(part).first());
      assert.ok(partBox.x + partBox.width <= cardBox.x + cardBox.width, `${part} inside the card`);
    }
    // The card's own gap alone between its parts: no default margins of headings or figures.
    const tops = await card.evaluate((element) =>
      [...element.children].map((child) => [child.getBoundingClientRect().top, child.getBoundingClientRect().bottom]));
    const gaps = tops.slice(1).map(([top], n) => Math.round(top - tops[n][1]));
    assert.deepEqual(new Set(gaps).size, 1, `gaps ${gaps}`);
    const chip = await box(card.locator('.attachment-list li').first());
    assert.ok(chip.height < 60, 'a chip is its picture and caption');
  },
};
