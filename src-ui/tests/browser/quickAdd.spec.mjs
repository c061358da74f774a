// The quick-add window's page with the fake shell standing for the native side and the panel.
import assert from 'node:assert/strict';
import { deliverShellEvent, installFakeShell, shellCalls } from './fakeShell.mjs';

const snapshot = {
  schemaVersion: 8, todos: [], categories: [],
  tags: [{ id: 'tw', name: 'Work', color: '#336699', sortOrder: 0 }, { id: 'th', name: '家里', color: '#993366', sortOrder: 1 }],
  settings: { themeId: 'matcha-calm' },
};
const recentKey = 'pinlet-quick-add-recent';

async function openQuickAdd(page, baseUrl, { answers = {}, recent, clock = false } = {}) {
  if (clock) await page.clock.install({ time: new Date(2026, 2, 10, 10, 0) });
  await installFakeShell(page, { label: 'quick-add', snapshot, answers });
  if (recent !== undefined) await page.addInitScript(([key, value]) => localStorage.setItem(key, value), [recentKey, recent]);
  await page.goto(`${baseUrl}?quick-add=1`);
  await page.locator('.quick-add-card').waitFor();
  await page.waitForFunction(() => window.__fakeShell.calls.some((c) => c.command === 'quick_add_ready'));
}

const field = (page) => page.getByLabel('要做什么');
const statusText = (page) => page.locator('.quick-status').textContent();
const requests = (page) => page.evaluate(() =>
  window.__fakeShell.emitted.filter((e) => e.event === 'quick-add-request').map((e) => ({ target: e.target, ...e.payload })));
const answer = (page, result) => deliverShellEvent(page, 'quick-add-result', result);

export const tests = {
  'a typed line is parsed, sent to the panel, remembered and the window hides on success': async (page, baseUrl) => {
    await openQuickAdd(page, baseUrl);
    assert.equal(await page.getAttribute('html', 'data-theme'), 'matcha-calm');
    await field(page).focus();
    await page.keyboard.type('明晚八点半打电话 #work');
    assert.deepEqual(await page.locator('.natural-preview button').allTextContents(), ['明晚×', '20:30 提醒×', '#work×']);
    assert.equal(await page.locator('.quick-result-preview .quick-summary').textContent(), '明天 · 20:30 提醒 · #Work');
    await page.keyboard.press('Enter');
    assert.equal((await page.locator('.quick-submit').textContent()).trim(), '创建中…');
    const [sent] = await requests(page);
    assert.equal(sent.target, 'main');
    assert.equal(sent.title, '打电话');
    assert.match(sent.dueDate, /^\d{4}-\d{2}-\d{2}T00:00:00$/);
    assert.equal(sent.remindAt, `${sent.dueDate.slice(0, 10)}T20:30:00.000`);
    assert.deepEqual([sent.tagIds, sent.tagNames], [['tw'], []]);

    await answer(page, { requestId: 'someone-else', ok: true });
    assert.equal(await statusText(page), '正在创建…');
    await answer(page, { requestId: sent.requestId, ok: true });
    assert.equal(await statusText(page), '已添加');
    await page.waitForFunction(() => window.__fakeShell.calls.some((c) => c.command === 'window.hide'));
    const recent = JSON.parse(await page.evaluate((key) => localStorage.getItem(key), recentKey));
    assert.deepEqual(recent, { dueMode: 'tomorrow', dueKey: sent.dueDate.slice(0, 10), reminderMode: 'custom',
      time: '20:30', tagIds: ['tw'] });
  },

  'a chip click takes its piece out of the text': async (page, baseUrl) => {
    await openQuickAdd(page, baseUrl);
    await field(page).fill('明天开会');
    await page.getByRole('button', { name: '取消识别：明天' }).click();
    assert.equal(await field(page).inputValue(), '开会');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('placeholder')?.startsWith('例如')), true);
  },

  'statuses: empty title, parse error, refusal, and the answer wait with a retry under the same id': async (page, baseUrl) => {
    await openQuickAdd(page, baseUrl, { clock: true });
    await field(page).press('Enter');
    assert.equal(await statusText(page), '请输入待办内容');
    // Typing again answers the refusal: the footer shows its hint again.
    await field(page).press('a');
    assert.equal(await page.locator('.quick-status').count(), 0);
    await field(page).fill('待安排 晚上八点 开会');
    assert.equal(await page.locator('.natural-error').textContent(), '待安排事项不能设置提醒');
    await field(page).press('Enter');
    assert.equal(await statusText(page), '待安排事项不能设置提醒');
    assert.deepEqual(await requests(page), []);

    await field(page).fill('写周报');
    await field(page).press('Enter');
    const [first] = await requests(page);
    await answer(page, { requestId: first.requestId, ok: false, error: '待办内容无效' });
    assert.equal(await statusText(page), '待办内容无效');

    await field(page).press('Enter');
    const second = (await requests(page))[1];
    assert.notEqual(second.requestId, first.requestId);
    await page.clock.runFor(6_000);
    assert.equal(await statusText(page), '主面板暂未响应，可直接重试');
    assert.equal(await page.locator('.quick-submit').isDisabled(), false);
    await answer(page, { requestId: second.requestId, ok: true });
    assert.equal(await statusText(page), '主面板暂未响应，可直接重试', 'a late answer is ignored');

    await page.locator('.quick-submit').click();
    const third = (await requests(page))[2];
    assert.equal(third.requestId, second.requestId);
    await answer(page, { requestId: third.requestId, ok: false });
    assert.equal(await statusText(page), '创建失败，请重试');
  },

  'the send failing and the window failing to register show their texts': async (page, baseUrl) => {
    await openQuickAdd(page, baseUrl, { answers: { quick_add_ready: { error: 'not the quick-add window' } } });
    assert.equal(await statusText(page), '窗口初始化失败：not the quick-add window');
    await page.evaluate(() => {
      window.__PINLET_SHELL__.emitTo = async () => { throw new Error('主窗口不存在'); };
    });
    await field(page).fill('买菜');
    await field(page).press('Enter');
    assert.equal(await statusText(page), '发送失败：主窗口不存在');
  },

  'Ctrl+Enter keeps the window and the options open for the next entry': async (page, baseUrl) => {
    await openQuickAdd(page, baseUrl);
    await page.getByRole('button', { name: /调整日期与提醒/ }).click();
    await page.getByRole('button', { name: '高' }).click();
    await field(page).fill('喝水');
    await field(page).press('Control+Enter');
    const [sent] = await requests(page);
    assert.equal(sent.priority, 3);
    await answer(page, { requestId: sent.requestId, ok: true });
    assert.equal(await statusText(page), '已添加，可继续输入');
    assert.equal(await field(page).inputValue(), '');
    assert.equal(await page.locator('.quick-options').isVisible(), true);
    assert.equal(await page.getByRole('button', { name: '高' }).getAttribute('aria-pressed'), 'false');
    assert.deepEqual(await shellCalls(page, 'window.hide'), []);
  },

  'options by keyboard: undated disables reminders, the calendar picks a day, Escape closes it first': async (page, baseUrl) => {
    await openQuickAdd(page, baseUrl);
    await field(page).fill('整理照片');
    await page.getByRole('button', { name: /调整日期与提醒/ }).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: '待安排' }).focus();
    await page.keyboard.press('Space');
    assert.equal(await page.getByRole('button', { name: '18:00' }).isDisabled(), true);
    assert.equal(await page.locator('.quick-result-preview .quick-summary').textContent(), '待安排');

    await page.getByRole('button', { name: '选择日期' }).click();
    const day = page.locator('.product-calendar .month-grid button:not(.outside)').nth(19);
    const key = await day.getAttribute('aria-label');
    await day.click();
    const [, month, date] = key.split('-').map(Number);
    assert.equal(await page.locator('.quick-result-preview .quick-summary').textContent(), `${month}月${date}日`);
    assert.equal(await page.locator('.product-calendar').count(), 0);
    assert.equal(await page.getByRole('button', { name: '18:00' }).isDisabled(), false);

    await page.getByRole('button', { name: '选择日期' }).click();
    await page.locator('.product-calendar').waitFor();
    // The first opening asked for the same size: wait for the newest sizing, centred after it.
    // At least the planned height, more when the content needs it, never more than the screen.
    const planned = Math.min(670 + 48, await page.evaluate(() => screen.availHeight));
    await page.waitForFunction((least) => {
      const calls = window.__fakeShell.calls;
      const sized = calls.findLastIndex((c) => c.command === 'window.set_size');
      return calls[sized]?.args.height >= least && calls[sized + 1]?.command === 'window.center';
    }, planned);
    const calls = await shellCalls(page);
    const sized = calls.findLastIndex((c) => c.command === 'window.set_size');
    assert.equal(calls[sized].args.width, 460);
    assert.ok(calls[sized].args.height <= (await page.evaluate(() => screen.availHeight)));
    assert.equal(calls[sized + 1]?.command, 'window.center');

    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.product-calendar').count(), 0);
    assert.deepEqual(await shellCalls(page, 'window.hide'), []);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.__fakeShell.calls.some((c) => c.command === 'window.hide'));
  },

  'recent settings: a good record is offered and applied, a malformed one is dropped': async (page, baseUrl) => {
    const good = JSON.stringify({ dueMode: 'tomorrow', dueKey: null, reminderMode: '18:00', time: '18:00', tagIds: ['th', 'gone'] });
    await openQuickAdd(page, baseUrl, { recent: good });
    const preset = page.locator('.quick-recent-preset');
    assert.equal(await preset.locator('.quick-summary').textContent(), '明天 · 18:00提醒 · #家里');
    await preset.click();
    assert.equal(await statusText(page), '已应用最近设置');
    await field(page).fill('浇花');
    await field(page).press('Enter');
    const [sent] = await requests(page);
    assert.match(sent.remindAt, /T18:00:00\.000$/);
    assert.deepEqual(sent.tagIds, ['th']);

    const other = await page.context().newPage();
    await openQuickAdd(other, baseUrl, { recent: JSON.stringify({ dueMode: 'tomorrow', dueKey: null, reminderMode: '18:00',
      time: '6pm', tagIds: [] }) });
    assert.equal(await other.locator('.quick-recent-preset').count(), 0);
  },

  'each showing starts from an empty form': async (page, baseUrl) => {
    await openQuickAdd(page, baseUrl);
    await field(page).fill('半成品');
    await page.getByRole('button', { name: /调整日期与提醒/ }).click();
    await deliverShellEvent(page, 'quick-add-reset', null);
    assert.equal(await field(page).inputValue(), '');
    assert.equal(await page.locator('.quick-options').count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement === document.querySelector('.quick-title-field input')), true);
  },

  'a showing takes the tags and theme the panel sends and reads no snapshot': async (page, baseUrl) => {
    await openQuickAdd(page, baseUrl);
    await deliverShellEvent(page, 'quick-add-reset', null);
    await deliverShellEvent(page, 'quick-add-context', {
      tags: [...snapshot.tags, { id: 'tn', name: '新标签', color: '#118844', sortOrder: 2 }],
      settings: { enableNaturalLanguageInput: true, themeId: 'paper-companion' },
    });
    await page.getByRole('button', { name: /调整日期与提醒/ }).click();
    assert.deepEqual(await page.getByRole('group', { name: '标签' }).getByRole('button').allTextContents(),
      ['Work', '家里', '新标签']);
    assert.equal(await page.getAttribute('html', 'data-theme'), 'paper-companion');
    await field(page).fill('明天 #新标签 理发');
    await field(page).press('Enter');
    const [sent] = await requests(page);
    assert.deepEqual([sent.tagIds, sent.tagNames], [['tn'], []]);
    assert.equal((await shellCalls(page, 'load_snapshot')).length, 0);
  },

  'a stored tag colour that is not #rrggbb is drawn in the default colour': async (page, baseUrl) => {
    const hostile = { id: 'tx', name: '外来', color: 'url(https://example.invalid/x.png)', sortOrder: 2 };
    await installFakeShell(page, { label: 'quick-add', snapshot: { ...snapshot, tags: [...snapshot.tags, hostile] } });
    await page.goto(`${baseUrl}?quick-add=1`);
    await page.getByRole('button', { name: /调整日期与提醒/ }).click();
    const dotColours = await page.locator('.quick-tags .tag-dot').evaluateAll((dots) =>
      dots.map((dot) => dot.style.getPropertyValue('--tag-color')));
    assert.deepEqual(dotColours, ['#336699', '#993366', '#E8734A']);
  },

  'in a plain browser nothing is sent': async (page, baseUrl) => {
    await page.goto(`${baseUrl}?quick-add=1`);
    await field(page).fill('试一下');
    await field(page).press('Enter');
    assert.equal(await statusText(page), '浏览器预览不会创建真实待办');
  },
};
