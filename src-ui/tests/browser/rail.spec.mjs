// The side rail, the system menu, the theme switcher and the first-run guide, driven by mouse and keys.
import assert from 'node:assert/strict';
import { deliverShellEvent, installFakeShell, shellCalls } from './fakeShell.mjs';
import { answerQuestion, note, openPanel, savedWhen, snapshot, todo } from './drawerFixtures.mjs';
import { assertNoTooltipOn, tooltipOn } from './tooltips.mjs';

const texts = (locator) => locator.allInnerTexts().then((all) => all.map((text) => text.trim()));
const focusedText = (page) => page.evaluate(() => document.activeElement?.textContent?.trim());

export const tests = {
  'nine notes with the ninth active show tabs 1-6 and 9, "更多 2", and long titles cut': async (page, baseUrl) => {
    const notes = Array.from({ length: 9 }, (_, i) => note({ title: `n${i + 1}`, sortOrder: i + 1 }));
    notes[0].title = ' 项目周会纪要 ';
    await openPanel(page, baseUrl, snapshot({ notes, settings: { activeCategoryId: notes[8].id } }));
    const tabs = page.locator('.note-tabs .category-tab');
    assert.deepEqual(await texts(tabs), ['项目周会...', 'n2', 'n3', 'n4', 'n5', 'n6', 'n9']);
    assert.equal(await tooltipOn(page, tabs.first()), '项目周会纪要');
    await assertNoTooltipOn(page, tabs.nth(1), 'a tab that shows its whole title has no tooltip');
    assert.deepEqual(await tabs.evaluateAll((all) => all.map((tab) => tab.classList.contains('long-title'))),
      [true, false, false, false, false, false, false]);
    assert.equal(await page.locator('.notes-more-action').innerText(), '更多 2');
    assert.equal(await tabs.last().getAttribute('aria-current'), 'page');
  },

  'on the smallest panel the note tabs scroll and "更多", "归档" and "+" stay in the window, uncovered': async (page, baseUrl) => {
    await page.setViewportSize({ width: 360, height: 300 });
    const notes = Array.from({ length: 9 }, (_, i) => note({ title: `n${i + 1}`, sortOrder: i + 1 }));
    await openPanel(page, baseUrl, snapshot({ notes: [...notes, note({ title: '旧', sortOrder: 10, isArchived: true })] }));
    for (const action of ['.notes-more-action', '.archive-action', '.rail-add']) {
      const shown = await page.locator(action).evaluate((element) => {
        const box = element.getBoundingClientRect();
        const middle = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
        return box.bottom <= innerHeight && element.contains(middle);
      });
      assert.ok(shown, `${action} in the window and on top`);
    }
    const last = page.locator('.note-tabs .category-tab').last();
    await last.scrollIntoViewIfNeeded();
    await last.click();
    assert.equal(await last.getAttribute('aria-current'), 'page');
  },

  'adds a note under the suggested name or a typed one; Enter that ends a composition adds nothing': async (page, baseUrl) => {
    await openPanel(page, baseUrl, snapshot({ notes: [note({ title: '便签' })] }));
    await page.getByRole('button', { name: '新增便签' }).click();
    const dialog = page.locator('.note-create-dialog');
    const input = dialog.locator('input');
    assert.equal(await input.inputValue(), '便签2');
    assert.equal(await input.evaluate((el) => el.selectionEnd - el.selectionStart), 3, 'the suggestion selected');

    await page.keyboard.type('读书');
    await input.dispatchEvent('keydown', { key: 'Enter', isComposing: true, bubbles: true });
    assert.equal(await dialog.isVisible(), true, 'the composition\'s Enter keeps the dialog');
    await input.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    const saved = await savedWhen(page, (s) => s.categories.some((c) => c.title === '读书'));
    assert.deepEqual(saved.categories.filter((c) => c.kind === 0).map((c) => c.title), ['便签', '读书']);
    assert.equal(await page.locator('.note-tabs .category-tab', { hasText: '读书' }).getAttribute('aria-current'), 'page');
  },

  'renames a board, refusing blanks and another board\'s name in other letter case': async (page, baseUrl) => {
    const notes = [note({ title: 'Plans', sortOrder: 1 }), note({ title: '读书', sortOrder: 2 })];
    await openPanel(page, baseUrl, snapshot({ notes }));
    await page.locator('.category-tab', { hasText: '读书' }).dblclick();
    const dialog = page.locator('.note-rename-dialog');
    assert.equal(await dialog.locator('h2, strong').first().innerText(), '重命名便签');
    const input = dialog.locator('input');
    assert.equal(await input.evaluate((el) => el.selectionEnd - el.selectionStart), 2);

    await input.fill('   ');
    assert.equal(await dialog.getByRole('button', { name: '保存' }).isDisabled(), true);
    await input.press('Enter');
    const [message, counter] = [dialog.locator('.dialog-field-hint span').first(), dialog.locator('.dialog-field-hint span').last()];
    assert.equal(await message.innerText(), '请输入便签名称');
    await input.fill('PLANS');
    await input.press('Enter');
    assert.equal(await message.innerText(), '已有同名页签，请换一个名称');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'note-rename-input');
    await input.type('!');
    assert.deepEqual([await message.innerText(), await counter.innerText()], ['使用简短、容易辨认的名称', '6/20']);

    await input.fill('读书笔记');
    await input.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    const saved = await savedWhen(page, (s) => s.categories.some((c) => c.title === '读书笔记'));
    assert.equal(saved.categories.filter((c) => c.title === '读书').length, 0);

    // Escape cancels; the to-do board is a "页签".
    await page.locator('.todo-tab-wrap .category-tab').dblclick();
    assert.equal(await dialog.locator('strong').first().innerText(), '重命名页签');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  },

  'the board menu archives or deletes a note and offers only renaming for the to-do board': async (page, baseUrl) => {
    const notes = [note({ title: '甲', sortOrder: 1 }), note({ title: '乙', sortOrder: 2 })];
    await openPanel(page, baseUrl, snapshot({ notes }));
    const menu = page.locator('.category-context');
    await page.locator('.todo-tab-wrap .category-tab').click({ button: 'right' });
    assert.deepEqual(await texts(menu.getByRole('menuitem')), ['重命名']);
    await page.mouse.click(300, 400);
    await menu.waitFor({ state: 'detached' });

    await page.locator('.category-tab', { hasText: '甲' }).click({ button: 'right' });
    assert.deepEqual(await texts(menu.getByRole('menuitem')), ['重命名', '归档到抽屉', '删除']);
    assert.equal(await focusedText(page), '重命名');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await savedWhen(page, (s) => s.categories.find((c) => c.title === '甲')?.isArchived === true);
    assert.deepEqual(await texts(page.locator('.note-tabs .category-tab')), ['乙']);
    assert.equal(await page.locator('.archive-action').innerText(), '归档 1');

    const questions = [];
    for (const confirmed of [false, true]) {
      await page.locator('.category-tab', { hasText: '乙' }).click({ button: 'right' });
      await menu.getByRole('menuitem', { name: '删除' }).click();
      questions.push(await answerQuestion(page, confirmed));
    }
    await savedWhen(page, (s) => !s.categories.some((c) => c.title === '乙'));
    assert.deepEqual(questions, ['确定删除「乙」？', '确定删除「乙」？']);
  },

  'twelve pending reminders badge "9+" with the full count in the tooltip': async (page, baseUrl) => {
    const todos = Array.from({ length: 12 }, (_, i) =>
      todo({ title: `r${i}`, remindAt: '2025-03-01T09:00:00.000', reminderFired: true }));
    await openPanel(page, baseUrl, snapshot({ todos }));
    const badge = page.locator('.rail-reminder-badge');
    assert.equal(await badge.innerText(), '9+');
    assert.equal(await tooltipOn(page, badge), '12 条待处理提醒');
    assert.equal(await badge.getAttribute('aria-label'), '打开提醒中心，共 12 条待处理提醒');
  },

  'the reminder badge pulses a few times when its count rises, then holds still': async (page, baseUrl) => {
    const todos = [todo({ title: '已到', remindAt: '2025-03-12T09:00:00.000', reminderFired: true }),
      todo({ title: '稍后', remindAt: '2025-03-12T10:01:00.000' })];
    await openPanel(page, baseUrl, snapshot({ todos }), { clock: new Date(2025, 2, 12, 10, 0) });
    const badge = page.locator('.rail-reminder-badge');
    const pulses = () => page.evaluate(() => document.getAnimations()
      .filter((animation) => animation.animationName === 'reminder-badge-pulse' && animation.playState === 'running')
      .map((animation) => animation.effect.getComputedTiming().iterations));
    const settle = () => badge.evaluate((el) => Promise.all(el.getAnimations().map((animation) => animation.finished)));

    assert.deepEqual(await pulses(), [3], 'the count rose from none at the start');
    await settle();
    assert.deepEqual(await page.evaluate(() => document.getAnimations().length), 0, 'nothing animates at rest');
    assert.notEqual(await badge.evaluate((el) => getComputedStyle(el).boxShadow), 'none', 'the glow holds');

    await page.clock.runFor(60_000);  // the second reminder falls due
    await page.waitForFunction(() => document.querySelector('.rail-reminder-badge')?.textContent === '2');
    assert.deepEqual(await pulses(), [3]);
    await settle();
    assert.deepEqual(await pulses(), []);
  },

  'the reminder badge holds still on the collapsed strip': async (page, baseUrl) => {
    const todos = [todo({ remindAt: '2025-03-01T09:00:00.000', reminderFired: true })];
    await openPanel(page, baseUrl, snapshot({ todos, settings: { isSideDocked: true, isSideDockExpanded: false, isCollapsed: true } }));
    await page.locator('.app-shell.collapsed .rail-reminder-badge').waitFor();
    assert.deepEqual(await page.evaluate(() => document.getAnimations().map((animation) => animation.animationName)), []);
  },

  'the system menu lists its sections with counts and moves by keys': async (page, baseUrl) => {
    const todos = [todo({ title: '无日期' }), todo({ title: '删掉的', deletedAt: '2025-03-01T09:00:00.000' })];
    await openPanel(page, baseUrl, snapshot({ todos }));
    const trigger = page.getByRole('button', { name: '打开应用菜单' });
    await trigger.click();
    const menu = page.getByRole('menu', { name: '应用菜单' });
    assert.deepEqual(await texts(menu.locator('.system-menu-label')), ['快速操作', '整理与管理', '应用']);
    const itemTexts = await menu.getByRole('menuitem').evaluateAll((all) => all.map((item) => item.textContent.trim()));
    assert.deepEqual(itemTexts, [
      '快速添加待办Ctrl+Shift+Enter', '搜索待办Ctrl+K', '待安排1', '提醒中心', '标签管理', '待办模板',
      '待办回收站1', '设置', '退出',
    ]);
    assert.equal(await focusedText(page), '快速添加待办Ctrl+Shift+Enter');
    await page.keyboard.press('ArrowUp');
    assert.equal(await focusedText(page), '退出');
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    assert.equal(await trigger.evaluate((el) => el === document.activeElement), true);
    await trigger.click();
    await page.mouse.click(300, 400);
    await menu.waitFor({ state: 'detached' });
  },

  'choosing a theme sets it in the panel and in the quick-add page, and saves it': async (page, baseUrl) => {
    await openPanel(page, baseUrl, snapshot());
    const quickAdd = await page.context().newPage();
    await installFakeShell(quickAdd, { label: 'quick-add', snapshot: snapshot() });
    await quickAdd.goto(`${baseUrl}?quick-add=1`);
    await quickAdd.locator('.quick-add-card').waitFor();
    const trigger = page.getByRole('button', { name: '更换面板主题' });
    assert.equal(await tooltipOn(page, trigger), '更换主题 · 当前暖白秩序');
    await trigger.click();
    const group = page.getByRole('radiogroup', { name: '主题列表' });
    assert.equal(await group.getByRole('radio').count(), 8);
    assert.equal(await focusedText(page), '暖白秩序✓');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    assert.equal(await page.getAttribute('html', 'data-theme'), 'modern-warm');
    assert.equal(await page.getByRole('status').innerText(), '已切换为现代暖调');
    await savedWhen(page, (s) => s.settings.themeId === 'modern-warm');
    const told = await page.evaluate(() => window.__fakeShell.emitted.filter((e) => e.event === 'pinlet-theme-changed'));
    assert.deepEqual(told.at(-1).payload, { themeId: 'modern-warm' });
    // The quick-add page, started before the choice, follows what the shell's event bus carries.
    assert.equal(await quickAdd.getAttribute('html', 'data-theme'), 'warm-order');
    await deliverShellEvent(quickAdd, 'pinlet-theme-changed', told.at(-1).payload);
    assert.equal(await quickAdd.getAttribute('html', 'data-theme'), 'modern-warm');

    // The current theme again: the status line, and nothing more to save or tell.
    const saves = (await shellCalls(page, 'save_snapshot')).length;
    await group.getByRole('radio', { name: /现代暖调/ }).click();
    assert.equal(await page.getByRole('status').innerText(), '已切换为现代暖调');
    await page.waitForTimeout(300);
    assert.equal((await shellCalls(page, 'save_snapshot')).length, saves);
    await page.keyboard.press('Escape');
    await group.waitFor({ state: 'detached' });
    assert.equal(await trigger.evaluate((el) => el === document.activeElement), true);
  },

  'the first run shows the guide; Escape ends it and stores that': async (page, baseUrl) => {
    await openPanel(page, baseUrl, snapshot({ settings: { onboardingCompleted: false } }));
    const card = page.locator('.onboarding-card');
    assert.equal(await card.locator('h2').innerText(), '待办，就在手边');
    assert.equal(await focusedText(page), '下一步');
    await page.keyboard.press('Control+k');
    assert.equal(await page.locator('.search-drawer').count(), 0);
    assert.equal(await focusedText(page), '下一步');
    await page.keyboard.press('Enter');
    assert.equal(await card.locator('h2').innerText(), '想到就快速记下');
    await card.getByRole('button', { name: '上一步' }).click();
    assert.equal(await card.locator('h2').innerText(), '待办，就在手边');
    await page.keyboard.press('Escape');
    await card.waitFor({ state: 'detached' });
    await savedWhen(page, (s) => s.settings.onboardingCompleted === true);
  },
};
