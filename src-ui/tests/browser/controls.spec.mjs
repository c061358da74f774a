// The page's own controls in place of the engine's: the list box selects and the tooltips.
import assert from 'node:assert/strict';
import { installFakeShell } from './fakeShell.mjs';
import { openPanel, savedWhen, snapshot, tag, todo } from './drawerFixtures.mjs';
import { assertNoTooltipOn, tooltipOn } from './tooltips.mjs';

const focusedText = (page) => page.evaluate(() => document.activeElement?.textContent?.trim() ?? '');

async function openSettingsPage(page, baseUrl, label) {
  await page.setViewportSize({ width: 480, height: 680 });
  await installFakeShell(page, { snapshot: snapshot(), answers: { list_backups: { value: [] } } });
  await page.goto(baseUrl);
  await page.getByRole('button', { name: '打开应用菜单' }).click();
  await page.getByRole('menuitem', { name: '设置' }).click();
  await page.getByRole('tab', { name: label }).click();
}

/** Each option of the open list, and whether its middle shows it, not what lies over or around it. */
const optionsInView = (page) =>
  page.locator('[role="listbox"] [role="option"]').evaluateAll((options) =>
    options.map((option) => {
      const box = option.getBoundingClientRect();
      const hit = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
      return [option.textContent.trim(), option.contains(hit)];
    }));

/** A key event as an input method sends it while it composes. */
const composingKey = (page, key) =>
  page.evaluate((k) => document.activeElement.dispatchEvent(
    new KeyboardEvent('keydown', { key: k, isComposing: true, bubbles: true, cancelable: true })), key);

export const tests = {
  'a select of the data page is a list box: arrows, Home and End open and move, Enter and Space choose, letters find': async (page, baseUrl) => {
    await openSettingsPage(page, baseUrl, '数据');
    const schedule = page.getByRole('button', { name: /^周期/ });
    assert.match(await schedule.textContent(), /^关闭/);
    await schedule.focus();
    await page.keyboard.press('ArrowDown');
    const list = page.getByRole('listbox');
    assert.deepEqual(await list.getByRole('option').allTextContents(), ['关闭✓', '每天', '每周']);
    assert.equal(await focusedText(page), '每天', 'Down opens at the option after the chosen one');
    for (const [key, label] of [['ArrowDown', '每周'], ['ArrowDown', '关闭✓'], ['End', '每周'], ['Home', '关闭✓'], ['ArrowUp', '每周']]) {
      await page.keyboard.press(key);
      assert.equal(await focusedText(page), label, key);
    }
    await page.keyboard.press('Enter');
    assert.equal(await list.count(), 0, 'Enter chooses and closes');
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('list-select-trigger')), true);
    await savedWhen(page, (s) => s.settings.backupSchedule === 'weekly');

    // The retention list opens on Space at the stored count; a typed digit finds the next option
    // starting with it, and Space chooses.
    await page.keyboard.press('Tab');
    assert.match(await focusedText(page), /^10 份/);
    await page.keyboard.press(' ');
    assert.equal(await focusedText(page), '10 份✓');
    await page.keyboard.press('3');
    assert.equal(await focusedText(page), '30 份');
    await page.keyboard.press(' ');
    await savedWhen(page, (s) => s.settings.backupRetention === 30);
  },

  'Escape closes an open list and not the dialog; an input method\'s Enter and Escape do nothing; Tab moves on': async (page, baseUrl) => {
    await openSettingsPage(page, baseUrl, '数据');
    const mode = page.getByRole('button', { name: /^JSON 方式/ });
    await mode.click();
    const list = page.getByRole('listbox');
    assert.equal(await focusedText(page), '合并（当前优先）✓');
    await page.keyboard.press('ArrowDown');

    await composingKey(page, 'Enter');
    await composingKey(page, 'Escape');
    assert.equal(await list.count(), 1, 'the composition\'s keys leave the list open');
    assert.match(await mode.innerText(), /^合并/, 'and choose nothing');

    await page.keyboard.press('Escape');
    assert.equal(await list.count(), 0);
    assert.equal(await page.locator('.settings-dialog').count(), 1, 'the dialog stays open');
    assert.match(await mode.innerText(), /^合并/);
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-expanded')), 'false');

    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Tab');
    assert.equal(await list.count(), 0);
    assert.equal(await focusedText(page), '导入 JSON');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.settings-dialog').count(), 0, 'the next Escape closes the dialog');
  },

  'the feedback form\'s frequency list and the data page\'s last list open whole, inside the window': async (page, baseUrl) => {
    await openSettingsPage(page, baseUrl, '反馈');
    await page.locator('#feedback-frequency-trigger').click();
    assert.deepEqual(await optionsInView(page), [['偶尔发生', true], ['经常发生', true], ['每次发生', true]]);

    // The import mode's select lies at the foot of the data page's scrolled body: its list still
    // opens whole, below or above it.
    await page.keyboard.press('Escape');
    await page.getByRole('tab', { name: '数据' }).click();
    const mode = page.getByRole('button', { name: /^JSON 方式/ });
    await mode.scrollIntoViewIfNeeded();
    await page.locator('.settings-body').evaluate((body) => body.scrollBy(0, 1000));
    await mode.click();
    assert.deepEqual(await optionsInView(page), [['合并（当前优先）✓', true], ['替换全部', true]]);

    // A scroll that moved nothing (one still on its way as the list opened) leaves it open; one
    // that moves its trigger closes it.
    await mode.evaluate((trigger) => trigger.closest('.settings-body').dispatchEvent(new Event('scroll')));
    assert.equal(await page.getByRole('listbox').count(), 1);
    const moved = await mode.evaluate((trigger) => {
      let box = trigger.parentElement;
      while (box && box.scrollTop === 0) box = box.parentElement;
      const before = trigger.getBoundingClientRect().top;
      box?.scrollBy(0, -100);
      return trigger.getBoundingClientRect().top - before;
    });
    assert.ok(moved > 0, 'the trigger moved');
    await page.getByRole('listbox').waitFor({ state: 'detached' });
  },

  'the template form\'s selects keep an unnamed offset and choose by click': async (page, baseUrl) => {
    await openPanel(page, baseUrl, snapshot());
    await page.getByRole('button', { name: '打开应用菜单' }).click();
    await page.getByRole('menuitem', { name: '待办模板' }).click();
    const due = page.getByRole('button', { name: /^安排日期/ });
    await due.click();
    await page.getByRole('option', { name: '7 天后' }).click();
    assert.match(await due.innerText(), /^7 天后/);
    const priority = page.getByRole('button', { name: /^优先级/ });
    await priority.click();
    assert.deepEqual(await optionsInView(page), [['普通✓', true], ['低', true], ['中', true], ['高', true]]);
    await page.getByRole('option', { name: '高' }).click();
    assert.match(await priority.innerText(), /^高/);
    assert.equal(await page.locator('.template-manager-drawer').count(), 1);
  },

  'tooltips are the page\'s own, shown only where they add to what shows and never over an open popup': async (page, baseUrl) => {
    const tags = ['工作', '学习', '生活'].map((name, i) => tag({ id: `t${i}`, name, sortOrder: i }));
    const today = new Date().toISOString().slice(0, 10);
    await openPanel(page, baseUrl, snapshot({
      tags, todos: [todo({ title: '整理', dueDate: `${today}T00:00:00`, tagIds: tags.map((t) => t.id) })] }));
    const more = page.getByRole('button', { name: '打开应用菜单' });
    assert.equal(await tooltipOn(page, more), '更多');
    const tip = page.locator('#page-tooltip');
    assert.equal(await tip.getAttribute('role'), 'tooltip');
    assert.equal(await tip.evaluate((element) => getComputedStyle(element).backgroundColor),
      await page.evaluate(() => {
        const probe = document.body.appendChild(document.createElement('i'));
        probe.style.background = 'var(--surface-raised)';
        const colour = getComputedStyle(probe).backgroundColor;
        probe.remove();
        return colour;
      }), 'drawn on the theme\'s raised surface');
    assert.equal(await tooltipOn(page, page.locator('.tag-chips')), '工作 · 学习 · 生活', 'tags counted away show in the tooltip');

    // The open menu is what the person looks at: its trigger's tooltip would cover it.
    await more.click();
    await page.getByRole('menu').waitFor();
    await assertNoTooltipOn(page, more, 'no tooltip over the open menu');
    await page.keyboard.press('Escape');

    const themes = page.getByRole('button', { name: '更换面板主题' });
    await themes.click();
    await assertNoTooltipOn(page, themes, 'no tooltip over the open theme popover');
    assert.equal(await tooltipOn(page, page.getByRole('radio', { name: /纸感陪伴/ })), '克制的和纸质感与茶褐强调',
      'an entry of the popover has its own tooltip');
    await page.keyboard.press('Escape');

    assert.deepEqual(await page.locator('[title]').evaluateAll((all) => all.map((e) => e.outerHTML.slice(0, 80))), []);
  },
};
