// The settings dialog in the panel, with the fake shell standing for the native side.
import assert from 'node:assert/strict';
import { mkdtemp, truncate, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { installFakeShell, shellCalls } from './fakeShell.mjs';
import { answerQuestion } from './drawerFixtures.mjs';

const snapshot = {
  schemaVersion: 8, todos: [], categories: [],
  settings: { onboardingCompleted: true, layoutPresetVersion: 1 },
};
const draftKey = 'pinlet-feedback-draft-v1';

async function openSettings(page, baseUrl, { answers = {}, shell = true } = {}) {
  if (shell) await installFakeShell(page, { snapshot, answers: { list_backups: { value: [] }, ...answers } });
  else await page.addInitScript((s) => localStorage.setItem('pinlet-next-snapshot', JSON.stringify(s)), snapshot);
  await page.goto(baseUrl);
  await page.getByRole('button', { name: '打开应用菜单' }).click();
  await page.getByRole('menuitem', { name: '设置' }).click();
  await page.locator('.settings-dialog').waitFor();
}

async function showPage(page, label) {
  await page.getByRole('tab', { name: label }).click();
}

/** A file of `size` zero bytes on disk: the browser reads it there, nothing is copied over. */
async function sizedFile(name, size) {
  const path = join(await mkdtemp(join(tmpdir(), 'pinlet-settings-')), name);
  await writeFile(path, '');
  await truncate(path, size);
  return path;
}

const focusedText = (page) => page.evaluate(() => document.activeElement?.textContent?.trim() ?? '');


export const tests = {
  'the dialog works by keyboard alone: opened from the menu, pages by arrows, Escape gives the focus back': async (page, baseUrl) => {
    await installFakeShell(page, { snapshot, answers: {
      list_backups: { value: [] }, backup_now: { value: '/data/backups/manual-20261216-010203.db' } } });
    await page.goto(baseUrl);
    await page.getByRole('button', { name: '打开应用菜单' }).focus();
    await page.keyboard.press('Enter');
    await page.keyboard.press('End');
    await page.keyboard.press('ArrowUp');
    assert.equal(await focusedText(page), '设置');
    await page.keyboard.press('Enter');
    await page.locator('.settings-dialog').waitFor();
    assert.equal(await focusedText(page), '通用');

    // Up from the first page wraps to the last; Home and Down walk back; the page follows the tab.
    for (const [key, label] of [['ArrowUp', '关于'], ['Home', '通用'], ['ArrowDown', '行为'], ['ArrowDown', '数据']]) {
      await page.keyboard.press(key);
      assert.equal(await focusedText(page), label, key);
      assert.equal(await page.getByRole('tab', { name: label }).getAttribute('aria-selected'), 'true');
    }
    await page.locator('#settings-panel-data .data-management').waitFor();

    // Tab leaves the tabs for the page's first action; pressing it keeps the focus there.
    await page.keyboard.press('Tab');
    assert.equal(await focusedText(page), '立即备份');
    await page.keyboard.press('Enter');
    await page.locator('.data-status', { hasText: '备份完成：/data/backups/manual-20261216-010203.db' }).waitFor();
    assert.equal(await focusedText(page), '立即备份');

    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.settings-dialog').count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), '打开应用菜单');
  },

  'the feedback form by keyboard: Escape closes a choice list, not the dialog; the focus follows the result': async (page, baseUrl) => {
    await openSettings(page, baseUrl);
    await showPage(page, '反馈');
    await page.locator('#feedback-frequency-trigger').focus();
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedText(page), '偶尔发生');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#feedback-frequency-options').count(), 0);
    assert.equal(await page.locator('.settings-dialog').count(), 1);
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'feedback-frequency-trigger');

    await page.locator('#feedback-title').focus();
    await page.keyboard.type('快捷键偶尔失灵');
    await page.keyboard.press('Tab');
    await page.keyboard.type('按下快捷键后面板没有出现');
    await page.locator('#feedback-title').focus();
    await page.keyboard.press('Enter');
    await page.locator('.feedback-result').waitFor();
    assert.equal(await focusedText(page), '复制内容');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'feedback-title');
  },

  'in the default window the dialog leaves 11 px each side of the card, and an action\'s outcome shows where it is read, covering nothing': async (page, baseUrl) => {
    await page.setViewportSize({ width: 480, height: 680 });
    const backups = Array.from({ length: 8 }, (_, i) => ({
      name: `pinlet-2026121${i}-101010.db`, createdAt: `2026-12-1${i}T10:10:10+08:00`, sizeBytes: 4096, automatic: i % 2 === 0,
    }));
    await openSettings(page, baseUrl, {
      answers: { list_backups: { value: backups }, export_diagnostics: { value: '/data/exports/diagnostics.json' } },
    });
    assert.equal(await page.locator('.settings-dialog').evaluate((dialog) => dialog.getBoundingClientRect().width), 480 - 56 - 22);
    await showPage(page, '数据');
    await page.getByRole('button', { name: '导出诊断报告' }).click();
    const status = page.locator('.data-status', { hasText: '诊断报告已导出：/data/exports/diagnostics.json' });
    await status.waitFor();
    // Scrolled into view, and lying over none of the cards: what shows at its middle is the line.
    await page.waitForFunction(() => {
      const line = document.querySelector('.data-status').getBoundingClientRect();
      const view = document.querySelector('.settings-panel').getBoundingClientRect();
      return line.top >= view.top && line.bottom <= view.bottom;
    });
    assert.ok(await status.evaluate((element) => {
      const box = element.getBoundingClientRect();
      return element.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
    }), 'the status line covers nothing and is covered by nothing');
    for (const card of await page.locator('.settings-panel .setting-card').all()) {
      const [cardBox, lineBox] = [await card.boundingBox(), await status.boundingBox()];
      assert.ok(cardBox.y + cardBox.height <= lineBox.y + 0.5 || cardBox.y >= lineBox.y + lineBox.height - 0.5, 'apart');
    }
  },

  'removing a picture by keyboard hands the focus to the next remove button, then to the picker': async (page, baseUrl) => {
    await openSettings(page, baseUrl);
    await showPage(page, '反馈');
    const png = (name) => ({ name, mimeType: 'image/png', buffer: Buffer.from('89504e470d0a1a0a', 'hex') });
    await page.locator('.attachment-add input').setInputFiles([png('1.png'), png('2.png'), png('3.png')]);
    const focusedLabel = () => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.type);
    await page.getByRole('button', { name: '移除 1.png' }).focus();
    await page.keyboard.press('Enter');
    assert.equal(await focusedLabel(), '移除 2.png');
    await page.getByRole('button', { name: '移除 3.png' }).focus();
    await page.keyboard.press('Space');
    assert.equal(await focusedLabel(), 'file');
    assert.deepEqual(await page.locator('.attachment-list figcaption').allTextContents(), ['2.png']);
  },

  'a database file over 32 MB is refused without a command; one of exactly 32 MB is sent': async (page, baseUrl) => {
    await openSettings(page, baseUrl, { answers: { import_database: { value: snapshot } } });
    await showPage(page, '数据');
    const picker = page.locator('input[accept=".db,application/x-sqlite3"]');
    await picker.setInputFiles(await sizedFile('big.db', 33_554_433));
    assert.equal(await page.locator('.data-status').textContent(), '数据库文件不能超过 32 MB');
    assert.deepEqual(await shellCalls(page, 'import_database'), []);

    await picker.setInputFiles(await sizedFile('fits.db', 33_554_432));
    assert.equal(await answerQuestion(page, true), '恢复完整数据库会替换当前数据。\n恢复前会自动备份当前数据，是否继续？');
    await page.locator('.data-status', { hasText: '完整数据库恢复完成；原数据已自动备份' }).waitFor();
    const sent = await page.evaluate(() => window.__fakeShell.calls.find((c) => c.command === 'import_database').args.bytes.length);
    assert.equal(sent, 33_554_432);
  },

  'an import file nested 10,000 levels deep is refused before any command; a shell refusal reads in Chinese': async (page, baseUrl) => {
    const refusal = 'invalid args `snapshot` for command `import_snapshot`: 有一项应为整数，却是文本 "五"';
    await openSettings(page, baseUrl, { answers: { import_snapshot: { error: refusal } } });
    await showPage(page, '数据');
    const picker = page.locator('input[accept="application/json,.json"]');
    const file = async (name, text) => {
      const path = join(await mkdtemp(join(tmpdir(), 'pinlet-settings-')), name);
      await writeFile(path, text);
      return path;
    };
    const status = page.locator('.data-status');

    await picker.setInputFiles(await file('deep.json', `${'['.repeat(10_000)}${']'.repeat(10_000)}`));
    await status.waitFor();
    assert.equal(await status.textContent(), '导入文件格式不正确：层级嵌套超过 126 层');
    assert.deepEqual(await shellCalls(page, 'import_snapshot'), []);

    await picker.setInputFiles(await file('typed.json', JSON.stringify({ categories: [{ kind: '五' }] })));
    await page.locator('.data-status', { hasText: '有一项应为整数' }).waitFor();
    assert.equal(await status.textContent(), '导入文件格式不正确：有一项应为整数，却是文本 "五"');
    assert.equal((await shellCalls(page, 'import_snapshot')).length, 1);
  },

  'four pictures give three and the limit text; a submitted entry is queued with its id': async (page, baseUrl) => {
    await openSettings(page, baseUrl);
    await showPage(page, '反馈');
    const png = (name) => ({ name, mimeType: 'image/png', buffer: Buffer.from('89504e470d0a1a0a', 'hex') });
    await page.locator('.attachment-add input').setInputFiles([png('1.png'), png('2.png'), png('3.png'), png('4.png')]);
    assert.deepEqual(await page.locator('.attachment-list figcaption').allTextContents(), ['1.png', '2.png', '3.png']);
    assert.equal(await page.locator('.feedback-attachments [role="alert"]').textContent(), '最多添加 3 张图片');

    await page.locator('#feedback-title').fill('切换便签卡顿');
    await page.locator('#feedback-description').fill('切换到第二个便签时面板会停顿两秒');
    await page.getByRole('button', { name: '保存到待提交队列' }).click();
    const id = await page.locator('.feedback-result code').textContent();
    assert.match(id, /^LOCAL-\d{14}-[0-9A-F]{4}$/);
    assert.equal(await page.locator('.feedback-queue-count').textContent(), '本机待提交 1 条');
    // IndexedDB kept the entry with its pictures.
    const stored = await page.evaluate((key) => new Promise((resolve) => {
      indexedDB.open('pinlet-feedback', 1).onsuccess = (event) => {
        const request = event.target.result.transaction('outbox').objectStore('outbox').get(key);
        request.onsuccess = () => resolve(request.result.attachments.map((a) => a.blob.size));
      };
    }), id);
    assert.deepEqual(stored, [8, 8, 8]);
    assert.equal(await page.evaluate((key) => localStorage.getItem(key), draftKey), null);
  },

  'the feedback draft survives a reload and a corrupt draft is dropped': async (page, baseUrl) => {
    await openSettings(page, baseUrl, { shell: false });
    await showPage(page, '反馈');
    await page.getByRole('tab', { name: '功能建议' }).click();
    await page.locator('#feedback-title').fill('希望支持拖拽排序');
    await page.getByRole('checkbox', { name: /附带非敏感诊断信息/ }).uncheck();

    await page.reload();
    await page.getByRole('button', { name: '打开应用菜单' }).click();
    await page.getByRole('menuitem', { name: '设置' }).click();
    await showPage(page, '反馈');
    assert.equal(await page.locator('#feedback-title').inputValue(), '希望支持拖拽排序');
    assert.equal(await page.getByRole('tab', { name: '功能建议' }).getAttribute('aria-selected'), 'true');
    assert.equal(await page.getByRole('checkbox', { name: /附带非敏感诊断信息/ }).isChecked(), false);

    await page.evaluate((key) => localStorage.setItem(key, '{"title":'), draftKey);
    await page.getByRole('tab', { name: '关于' }).click();
    await showPage(page, '反馈');
    assert.equal(await page.locator('#feedback-title').inputValue(), '');
    assert.equal(await page.evaluate((key) => localStorage.getItem(key), draftKey), null);
  },
};
