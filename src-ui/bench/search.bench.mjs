// Typing into the search drawer over 10,000 to-dos: the time from each keystroke to the next
// paint. Aim: at most 8 ms.
import { openPanel, snapshot, tag, todo } from '../tests/browser/drawerFixtures.mjs';

const words = ['整理', '会议', '报告', '采购', '复盘', '设计', '客户', '预算'];

function largeSnapshot(count) {
  const tags = words.map((name) => tag({ name }));
  const todos = Array.from({ length: count }, (_, i) =>
    todo({
      title: `第 ${i} 项：${words[i % 8]}${words[(i * 3) % 8]}相关事项`,
      notes: i % 5 === 0 ? `备注 ${words[(i * 7) % 8]}` : '',
      dueDate: i % 4 === 0 ? null : `2025-03-${String((i % 28) + 1).padStart(2, '0')}T00:00:00`,
      isDone: i % 6 === 0,
      tagIds: [tags[i % 8].id],
      steps: i % 3 === 0 ? [{ id: `s${i}`, title: `步骤 ${words[(i * 5) % 8]}`, isDone: false }] : [],
      sortOrder: i,
    }));
  return snapshot({ todos, tags });
}

/**
 * Times each keystroke in the page: from the key event to the end of the style and layout of the
 * render it caused (the work before the next paint; waiting for the display's frame is not counted).
 */
function measureKeystrokes() {
  window.__keystrokeMs = [];
  let start = 0;
  document.addEventListener('keydown', (event) => {
    start = event.timeStamp;
  }, true);
  document.addEventListener('input', () => {
    const from = start;
    start = 0;
    if (!from) return;
    // After the store's and the view's updates (microtasks), force style and layout.
    setTimeout(() => {
      void document.body.offsetHeight;
      window.__keystrokeMs.push(performance.now() - from);
    }, 0);
  });
}

const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) * p)];

export const benchmarks = {
  'search over 10,000 to-dos, keystroke to next paint': async (page, baseUrl) => {
    await openPanel(page, baseUrl, largeSnapshot(10_000));
    await page.getByRole('button', { name: '打开应用菜单' }).click();
    await page.getByRole('menuitem', { name: '搜索待办' }).click();
    const input = page.getByPlaceholder('输入关键词搜索全部待办');
    await input.waitFor();
    await page.evaluate(measureKeystrokes);
    for (let round = 0; round < 4; round += 1) {
      await input.pressSequentially('项 会议 报告', { delay: 40 });
      for (let i = 0; i < 8; i += 1) await input.press('Backspace', { delay: 40 });
    }
    await page.waitForTimeout(200);
    const times = await page.evaluate(() => window.__keystrokeMs);
    const ms = (p) => percentile(times, p).toFixed(2);
    return `median ${ms(0.5)} ms, 90th percentile ${ms(0.9)} ms, worst ${ms(1)} ms over ${times.length} keystrokes (aim: 8 ms)`;
  },
};
