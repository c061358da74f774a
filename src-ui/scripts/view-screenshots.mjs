// Screenshots of every view in each of the eight themes, with and without a compositor, for
// looking the interface over: build/screenshots/views/<theme>[-opaque]/<view>.png, plus one sheet
// per view with all themes side by side in build/screenshots/views/sheets/ (when ImageMagick is
// there). Not a test: nothing is compared. Run with `npm run screenshots` (VIEWS=board,menu
// THEMES=rose-mist OPAQUE=0 narrow it down).
import { execFileSync } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { startChromium } from '../tests/browser/chromium.mjs';
import { installFakeShell } from '../tests/browser/fakeShell.mjs';
import { note, snapshot, tag, todo } from '../tests/browser/drawerFixtures.mjs';

const out = fileURLToPath(new URL('../../build/screenshots/views/', import.meta.url));
const themeIds = ['warm-order', 'paper-companion', 'modern-warm', 'matcha-calm', 'honey-apricot', 'caramel-latte',
  'rose-mist', 'butter-chestnut'];
const now = new Date(2025, 2, 12, 10, 0);
const day = (offset) => {
  const at = new Date(now);
  at.setDate(at.getDate() + offset);
  return `${at.getFullYear()}-${String(at.getMonth() + 1).padStart(2, '0')}-${String(at.getDate()).padStart(2, '0')}`;
};

/** One board with something of everything a row can show, notes, an archive and a trash. */
function data(settings, { manyNotes = false, firedReminder = false } = {}) {
  const work = tag({ name: '工作', color: '#E8734A' });
  const home = tag({ name: '家庭生活', color: '#5B8C5A', sortOrder: 1 });
  const read = tag({ name: '阅读', color: '#7A6FB0', sortOrder: 2 });
  const todos = [
    todo({ title: '整理季度报告并发给团队', dueDate: `${day(0)}T00:00:00`, priority: 3, tagIds: [work.id, home.id, read.id],
      remindAt: `${day(0)}T15:30:00.000`, notes: '先看上周的数据，再补充图表和结论部分', sortOrder: 0,
      steps: [{ id: 's1', title: '收集数据', isDone: true }, { id: 's2', title: '写结论', isDone: false }] }),
    todo({ title: '给妈妈打电话', dueDate: `${day(0)}T00:00:00`, priority: 2, tagIds: [home.id], sortOrder: 1,
      repeatRule: 'weekly' }),
    todo({ title: '一个很长很长的标题，用来看看在窄面板里折行和省略的样子是否妥当', dueDate: `${day(0)}T00:00:00`,
      priority: 1, sortOrder: 2 }),
    todo({ title: '买牛奶', dueDate: `${day(0)}T00:00:00`, isDone: true, completedAt: `${day(0)}T08:00:00.000`, sortOrder: 3 }),
    todo({ title: '预约牙医', dueDate: `${day(2)}T00:00:00`, sortOrder: 4 }),
    todo({ title: '周末大扫除', dueDate: `${day(4)}T00:00:00`, tagIds: [home.id], sortOrder: 5 }),
    todo({ title: '昨天没做完', dueDate: `${day(-1)}T00:00:00`, sortOrder: 6 }),
    todo({ title: '想读的书单', sortOrder: 7, tagIds: [read.id] }),
    todo({ title: '学一门新语言', sortOrder: 8 }),
    todo({ title: '已删除的旧事项', deletedAt: '2025-03-10T08:00:00.000', sortOrder: 9 }),
    ...(firedReminder ? [todo({ title: '回复客户邮件', dueDate: `${day(0)}T00:00:00`, remindAt: `${day(0)}T09:30:00.000`,
      reminderFired: true, sortOrder: 10 })] : []),
  ];
  const notes = [
    note({ title: '便签', content: '周会要点：\n1. 预算\n2. 招聘', sortOrder: 1 }),
    note({ title: '读书笔记', sortOrder: 2 }),
    note({ title: '旧想法', isArchived: true, archivedAt: '2025-03-01T08:00:00.000', content: '一些归档的内容' }),
    // Enough boards that the rail lists some of them behind "更多".
    ...(manyNotes ? Array.from({ length: 12 }, (_, n) => note({ title: `项目 ${n + 1}`, sortOrder: 3 + n })) : []),
  ];
  const templates = [{ id: 'tpl1', name: '周报', title: '写本周周报', notes: '', priority: 2, tagIds: [work.id], steps: [],
    dueOffsetDays: 0, createdAt: '2025-03-01T08:00:00.000', updatedAt: '2025-03-01T08:00:00.000', sortOrder: 0 }];
  return { ...snapshot({ todos, notes, tags: [work, home, read], settings }), templates };
}

const click = (page, selector) => page.locator(selector).first().click();
const byName = (page, role, name) => page.getByRole(role, { name, exact: true }).first().click();
const menu = async (page, entry) => {
  await byName(page, 'button', '打开应用菜单');
  await page.getByRole('menuitem', { name: entry }).first().click();
};
const settingsPage = (label) => async (page) => {
  await menu(page, '设置');
  await page.locator('.settings-dialog').getByRole('tab', { name: label }).click();
};
const notice = (detail) => (page) =>
  page.evaluate((d) => window.dispatchEvent(new CustomEvent('pinlet-notice', { detail: d })), detail);

// Each view: how a person gets there from the panel (clicks and keys), or a page of its own.
const views = {
  board: null, // as the panel opens
  hover: (page) => page.locator('.todo-item').first().hover(),
  strip: null, // the collapsed strip, from the stored settings
  'titlebar-off': null, // auto-collapse and pin switched off
  compact: null,
  week: (page) => byName(page, 'button', '本周'),
  month: (page) => byName(page, 'button', '本月'),
  menu: (page) => click(page, '.item-more'),
  'menu-date': async (page) => {
    await click(page, '.item-more');
    await page.getByRole('menuitem', { name: /安排日期/ }).click();
  },
  'menu-reminder': async (page) => {
    await click(page, '.item-more');
    await page.getByRole('menuitem', { name: /设置提醒/ }).click();
  },
  details: (page) => click(page, '.todo-item .todo-title'),
  'notes-editor': async (page) => {
    await click(page, '.todo-item .todo-title');
    await page.getByRole('button', { name: '大屏编辑' }).click();
  },
  'advanced-reminder': async (page) => {
    await click(page, '.item-more');
    await page.getByRole('menuitem', { name: /设置提醒/ }).click();
    await page.locator('.advanced-reminder-entry button').click();
  },
  'context-menu': (page) => page.locator('.category-tab').first().click({ button: 'right' }),
  'system-menu': (page) => byName(page, 'button', '打开应用菜单'),
  themes: (page) => byName(page, 'button', '更换面板主题'),
  search: async (page) => {
    await menu(page, /搜索待办/);
    await page.keyboard.type('报告');
  },
  unplanned: (page) => menu(page, /待安排/),
  'unplanned-date': async (page) => {
    await menu(page, /待安排/);
    await byName(page, 'button', '选择日期');
  },
  reminders: (page) => byName(page, 'button', '打开提醒中心'),
  snooze: async (page) => {
    await byName(page, 'button', '打开提醒中心');
    await byName(page, 'button', '稍后处理');
  },
  tags: (page) => menu(page, /标签管理/),
  'tag-rename': async (page) => {
    await menu(page, /标签管理/);
    await byName(page, 'button', '重命名');
  },
  'tag-palette': async (page) => {
    await menu(page, /标签管理/);
    await byName(page, 'button', '改色');
  },
  templates: (page) => menu(page, /待办模板/),
  trash: (page) => menu(page, /待办回收站/),
  archive: (page) => click(page, '.archive-action'),
  'archive-empty': async (page) => {
    await click(page, '.archive-action');
    await page.keyboard.type('没有这样的便签');
  },
  'archive-detail': async (page) => {
    await click(page, '.archive-action');
    await click(page, '.archive-card');
  },
  'note-navigator': (page) => click(page, '.notes-more-action'),
  'note-navigator-empty': async (page) => {
    await click(page, '.notes-more-action');
    await page.keyboard.type('没有这样的便签');
  },
  'note-board': (page) => page.locator('.category-tab', { hasText: '便签' }).first().click(),
  'note-create': (page) => click(page, '.rail-add'),
  'note-rename': async (page) => {
    await page.locator('.category-tab', { hasText: '便签' }).first().click({ button: 'right' });
    await page.getByRole('menuitem', { name: '重命名' }).click();
  },
  'week-report': async (page) => {
    await byName(page, 'button', '本周');
    await click(page, '.week-report-entry');
  },
  'settings-general': settingsPage('通用'),
  'settings-behavior': settingsPage('行为'),
  'settings-data': settingsPage('数据'),
  'settings-feedback': settingsPage('反馈'),
  'settings-about': settingsPage('关于'),
  'done-toast': (page) => click(page, '.todo-item .circle-check'),
  'undo-toast': async (page) => {
    await click(page, '.item-more');
    await page.getByRole('menuitem', { name: /删除|回收站/ }).click();
  },
  notice: notice({ title: '已完成安全检查', message: '检测到上次未正常退出，当前数据完整性检查已通过。' }),
  'reminder-toast': notice({ title: '提醒：整理季度报告', message: '现在 15:30', todoId: 'x', compact: true }),
  guide: null,
  'quick-add': null,
  'quick-add-options': null,
};

const settingsFor = { strip: { isCollapsed: true }, compact: { compactList: true }, guide: { onboardingCompleted: false },
  'titlebar-off': { isAutoSideCollapseEnabled: false, alwaysOnTop: false } };

async function shoot(browser, baseUrl, name, theme, opaque) {
  const context = await browser.newContext({ viewport: { width: 480, height: 680 } });
  const page = await context.newPage();
  try {
    await page.clock.install({ time: now });
    const quickAdd = name.startsWith('quick-add');
    await installFakeShell(page, { label: quickAdd ? 'quick-add' : 'main', composited: !opaque,
      snapshot: data({ themeId: theme, ...settingsFor[name] },
        { manyNotes: name.startsWith('note-navigator'), firedReminder: name === 'snooze' }) });
    if (quickAdd) {
      await page.setViewportSize({ width: 460, height: 520 });
      await page.goto(`${baseUrl}?quick-add=1`);
      await page.locator('.quick-add-card').waitFor();
      await page.keyboard.type('明天下午3点 开会');
      if (name === 'quick-add-options') await page.getByText('调整日期与提醒').click();
    } else {
      await page.goto(baseUrl);
      await page.locator('.app-shell').waitFor();
      await views[name]?.(page);
    }
    await page.waitForTimeout(350); // entrance animations end
    const folder = `${out}${theme}${opaque ? '-opaque' : ''}/`;
    await mkdir(folder, { recursive: true });
    await page.screenshot({ path: `${folder}${name}.png` });
  } catch (error) {
    console.log(`${name} (${theme}${opaque ? ', opaque' : ''}): ${error.message.split('\n')[0]}`);
  } finally {
    await context.close();
  }
}

const pick = (list, variable) => (process.env[variable] ? process.env[variable].split(',') : list);
const names = pick(Object.keys(views), 'VIEWS');
const themes = pick(themeIds, 'THEMES');
const looks = process.env.OPAQUE === '0' ? [false] : process.env.OPAQUE === '1' ? [true] : [false, true];

const { browser, baseUrl, close } = await startChromium();
const jobs = names.flatMap((name) => looks.flatMap((opaque) => themes.map((theme) => [name, theme, opaque])));
// A few pages at once: most of the time goes to waiting for the page.
await Promise.all([0, 1, 2].map(async () => {
  for (let job = jobs.shift(); job; job = jobs.shift()) await shoot(browser, baseUrl, ...job);
}));
await close();

// One sheet per view and look: the themes in a row.
try {
  await mkdir(`${out}sheets`, { recursive: true });
  for (const name of names) {
    for (const opaque of looks) {
      const shots = themes.map((theme) => `${out}${theme}${opaque ? '-opaque' : ''}/${name}.png`);
      execFileSync('convert', [...shots, '+append', `${out}sheets/${name}${opaque ? '-opaque' : ''}.png`], { stdio: 'ignore' });
    }
  }
} catch {
  // No ImageMagick, or a view failed: the single screenshots are there all the same.
}
console.log(`screenshots in ${out}`);
