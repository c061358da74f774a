// The built page in a plain browser: boot, load from local storage, themes.
import assert from 'node:assert/strict';
import { installFakeShell } from './fakeShell.mjs';

const storedSnapshot = {
  schemaVersion: 7,
  todos: [{ id: 't1', title: '买牛奶', isDone: false, createdAt: '2024-03-01T08:00:00.000', completedAt: null,
    dueDate: null, remindAt: null, reminderFired: false, notes: '', sortOrder: 0, priority: 0, categoryId: '',
    tagIds: ['gone'], repeatRule: null, repeatSeriesId: null, repeatParentId: null, steps: [], deletedAt: null }],
  categories: [],
  settings: { themeId: 'rose-mist', width: 424, height: 600 },
};

/** Records every text the app root shows, from the first render on. */
function recordAppTexts() {
  window.__appTexts = [];
  new MutationObserver(() => {
    const text = document.querySelector('#app')?.textContent ?? '';
    if (text && window.__appTexts.at(-1) !== text) window.__appTexts.push(text);
  }).observe(document, { childList: true, subtree: true, characterData: true });
}

function seed(snapshot) {
  if (!sessionStorage.getItem('seeded')) {
    sessionStorage.setItem('seeded', '1');
    localStorage.setItem('pinlet-next-snapshot', JSON.stringify(snapshot));
  }
}

// The panel's views come later; until then its shell element is empty.
const panelReady = (page) => page.locator('.app-shell').waitFor({ state: 'attached' });
const readStorage = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);

export const tests = {
  'boots with the loading line, then shows the stored snapshot repaired and saved back': async (page, baseUrl) => {
    await page.addInitScript(recordAppTexts);
    await page.addInitScript(seed, storedSnapshot);
    await page.goto(baseUrl);
    await panelReady(page);
    const texts = await page.evaluate(() => window.__appTexts);
    assert.equal(texts[0], '正在打开待办…');
    assert.equal(await page.getAttribute('html', 'data-theme'), 'rose-mist');
    assert.equal(await readStorage(page, 'pinlet-theme'), 'rose-mist');

    await page.waitForFunction(() => JSON.parse(localStorage.getItem('pinlet-next-snapshot')).schemaVersion === 8);
    const saved = JSON.parse(await readStorage(page, 'pinlet-next-snapshot'));
    const board = saved.categories.find((c) => c.kind === 1);
    assert.equal(saved.todos[0].title, '买牛奶');
    assert.deepEqual(saved.todos[0].tagIds, []);
    assert.equal(saved.todos[0].categoryId, board.id);
    assert.equal(saved.settings.activeCategoryId, board.id);
    assert.deepEqual([saved.settings.width, saved.settings.height], [480, 680]);
  },

  'draws the loading line on the panel card in the theme last shown': async (page, baseUrl) => {
    await installFakeShell(page, { answers: { load_snapshot: { value: storedSnapshot, delayMs: 60_000 } } });
    await page.addInitScript(() => localStorage.setItem('pinlet-theme', 'honey-apricot'));
    await page.goto(baseUrl);
    const loading = page.locator('main.loading');
    await loading.waitFor();
    assert.equal(await loading.innerText(), '正在打开待办…');
    assert.equal(await page.getAttribute('html', 'data-theme'), 'honey-apricot');
    assert.equal(await loading.evaluate((element) => getComputedStyle(element).backgroundColor), 'rgb(251, 246, 238)');
  },

  'starts a first run with the default theme remembered': async (page, baseUrl) => {
    await page.goto(baseUrl);
    await panelReady(page);
    assert.equal(await page.getAttribute('html', 'data-theme'), 'warm-order');
    assert.equal(await readStorage(page, 'pinlet-theme'), 'warm-order');
    const saved = JSON.parse(await readStorage(page, 'pinlet-next-snapshot'));
    assert.deepEqual(saved.categories.map((c) => c.title), ['待办', '便签']);
  },

  'the quick-add page is marked and styled without touching the stored theme': async (page, baseUrl) => {
    await page.goto(`${baseUrl}?quick-add=1`);
    await page.locator('.quick-add-root').waitFor({ state: 'attached' });
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('quick-add-window')), true);
    assert.equal(await page.getAttribute('html', 'data-theme'), 'warm-order');
    assert.equal(await readStorage(page, 'pinlet-theme'), null);
    assert.equal(await readStorage(page, 'pinlet-next-snapshot'), null);
  },

  'follows a theme another window stores': async (page, baseUrl) => {
    await page.goto(baseUrl);
    await panelReady(page);
    const other = await page.context().newPage();
    await other.goto(`${baseUrl}?quick-add=1`);
    await other.evaluate(() => localStorage.setItem('pinlet-theme', 'butter-chestnut'));
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'butter-chestnut');
  },
};
