// The modal frame that every dialog sits in: where the dialog lies over the panel, what the tint
// covers, and the one way each dialog is closed.
import assert from 'node:assert/strict';
import { installFakeShell } from './fakeShell.mjs';
import { answerQuestion, note, snapshot, todo } from './drawerFixtures.mjs';

async function openAt(page, baseUrl, [width, height], data) {
  await page.setViewportSize({ width, height });
  await installFakeShell(page, { snapshot: data, answers: { list_backups: { value: [] } } });
  await page.goto(baseUrl);
  await page.locator('.app-shell').waitFor();
}

const box = (locator) => locator.boundingBox();

async function openSettings(page) {
  await page.getByRole('button', { name: '打开应用菜单' }).click();
  await page.getByRole('menuitem', { name: '设置' }).click();
  return page.locator('.settings-dialog');
}

async function openNewNote(page) {
  await page.getByRole('button', { name: '新增便签' }).click();
  return page.locator('.note-create-dialog');
}

async function openRename(page) {
  await page.locator('.todo-tab-wrap .category-tab').dblclick();
  return page.locator('.note-rename-dialog');
}

/** Asserts that `dialog` lies within the panel card, centred on it. */
async function assertCentredOnCard(page, dialog, what) {
  const [card, shown] = [await box(page.locator('.panel')), await box(dialog)];
  assert.ok(shown.x >= card.x && shown.x + shown.width <= card.x + card.width, `${what} within the card's width`);
  assert.ok(shown.y >= card.y && shown.y + shown.height <= card.y + card.height, `${what} within the card's height`);
  const offset = (a, b) => Math.abs(a - b);
  assert.ok(offset(shown.x + shown.width / 2, card.x + card.width / 2) <= 1, `${what} centred across the card`);
  assert.ok(offset(shown.y + shown.height / 2, card.y + card.height / 2) <= 1, `${what} centred down the card`);
}

export const tests = {
  'every dialog lies centred within the card at the default and the smallest size; the tint spares the column': async (page, baseUrl) => {
    const data = snapshot({ notes: [note({ title: '读书', isArchived: true, archivedAt: '2025-03-09T10:00:00.000' })] });
    for (const size of [[480, 680], [360, 300]]) {
      await openAt(page, baseUrl, size, data);
      for (const [what, open] of [['settings', openSettings], ['new note', openNewNote], ['rename', openRename]]) {
        const dialog = await open(page);
        await assertCentredOnCard(page, dialog, `${what} at ${size.join(' x ')}`);
        // The tint covers the card alone, and the rail's tabs darken with it.
        const tint = await page.locator('.modal-backdrop').evaluate((backdrop) => {
          const style = getComputedStyle(backdrop, '::before');
          return { left: style.left, filter: getComputedStyle(document.querySelector('.todo-tab-wrap')).filter };
        });
        assert.deepEqual(tint, { left: '56px', filter: 'brightness(0.8)' }, what);
        await page.keyboard.press('Escape');
        await dialog.waitFor({ state: 'detached' });
      }
      assert.equal(await page.locator('.todo-tab-wrap').evaluate((tab) => getComputedStyle(tab).filter), 'none');
    }
  },

  'a click beside a dialog closes it, a drag out of its field does not, Escape gives the focus back': async (page, baseUrl) => {
    await openAt(page, baseUrl, [480, 680], snapshot());
    const card = await box(page.locator('.panel'));
    const beside = { x: card.x + card.width / 2, y: card.y + 20 };

    let dialog = await openNewNote(page);
    const field = await box(dialog.locator('input'));
    await page.mouse.move(field.x + 10, field.y + field.height / 2);
    await page.mouse.down();
    await page.mouse.move(beside.x, beside.y, { steps: 5 });
    await page.mouse.up();
    assert.equal(await dialog.isVisible(), true, 'a selection that ends beside the dialog keeps it');
    await page.mouse.click(beside.x, beside.y);
    await dialog.waitFor({ state: 'detached' });

    // A press on the rail beside the dialog lands on the backdrop too and keeps the focus inside.
    dialog = await openSettings(page);
    await page.mouse.move(28, 600);
    await page.mouse.down();
    assert.equal(await page.evaluate(() => document.activeElement?.closest('.settings-dialog') !== null), true);
    await page.mouse.up();
    await dialog.waitFor({ state: 'detached' });

    const menuButton = page.getByRole('button', { name: '打开应用菜单' });
    dialog = await openSettings(page);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await menuButton.evaluate((button) => button === document.activeElement), true);
  },

  'the first-run guide is not closed by a click beside it, only by its own buttons and Escape': async (page, baseUrl) => {
    await openAt(page, baseUrl, [480, 680], snapshot({ settings: { onboardingCompleted: false } }));
    const card = page.locator('.onboarding-card');
    // Its button holds the focus unasked, ringed; clicked, it keeps the focus and drops the ring.
    const primary = card.locator('footer .primary');
    const ringed = () => primary.evaluate((button) => button === document.activeElement && button.matches(':focus-visible'));
    assert.equal(await ringed(), true);
    await primary.click();
    assert.equal(await primary.evaluate((button) => button === document.activeElement), true);
    assert.equal(await ringed(), false);
    await page.mouse.click(70, 40);
    assert.equal(await card.isVisible(), true);
    await page.keyboard.press('Escape');
    await card.waitFor({ state: 'detached' });
  },

  'in the smallest panel the first-run guide keeps its buttons in view on every step': async (page, baseUrl) => {
    await openAt(page, baseUrl, [360, 300], snapshot({ settings: { onboardingCompleted: false } }));
    const card = page.locator('.onboarding-card');
    for (const label of ['下一步', '下一步', '开始使用']) {
      const button = card.locator('footer .primary');
      assert.equal(await button.innerText(), label);
      const [shown, pressed] = [await box(card), await box(button)];
      assert.ok(pressed.y + pressed.height <= shown.y + shown.height - 4, `"${label}" inside the card`);
      await button.click();
    }
    await card.waitFor({ state: 'detached' });
  },

  "a confirmation is the panel's own dialog: Escape declines and the focus returns": async (page, baseUrl) => {
    await openAt(page, baseUrl, [480, 680], snapshot({ todos: [todo({ title: '旧票据', deletedAt: '2025-03-01T09:00:00.000' })] }));
    await page.getByRole('button', { name: '打开应用菜单' }).click();
    await page.getByRole('menuitem', { name: '待办回收站' }).click();
    const empty = page.locator('.trash-drawer').getByRole('button', { name: '清空' });
    await empty.click();
    const dialog = page.getByRole('dialog', { name: '请确认' });
    await assertCentredOnCard(page, dialog, 'the confirmation');
    assert.equal(await dialog.getByRole('button', { name: '确定' }).evaluate((b) => b === document.activeElement), true);
    assert.equal(await answerQuestion(page, false, { key: 'Escape' }), '永久删除回收站中的 1 项待办？此操作无法撤销。');
    assert.equal(await empty.evaluate((button) => button === document.activeElement), true);
    assert.equal(await page.locator('.trash-card').count(), 1, 'declined: the trash keeps its to-do');
  },
};
