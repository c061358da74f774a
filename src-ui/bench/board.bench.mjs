// The to-do board under load: the today list with 1,000 open to-dos, completing one of them, and
// the month scope over 10,000 to-dos. Aims: 100 ms, 16 ms and 100 ms.
import { openBoard, todo } from '../tests/browser/boardFixtures.mjs';

const titles = ['整理报销单据', '回复客户邮件', '准备周会材料', '预订会议室', '更新项目进度'];

function todayTodos(count) {
  return Array.from({ length: count }, (_, i) =>
    todo({ title: `${titles[i % titles.length]} ${i}`, priority: i % 4, notes: i % 3 === 0 ? '详细说明' : '' }));
}

/** 10,000 to-dos spread over March 2025, a fifth of them done. */
function monthTodos(count) {
  return Array.from({ length: count }, (_, i) => {
    const day = String((i % 31) + 1).padStart(2, '0');
    return todo({
      title: `${titles[i % titles.length]} ${i}`,
      dueDate: `2025-03-${day}T00:00:00`,
      isDone: i % 5 === 0,
      completedAt: i % 5 === 0 ? `2025-03-${day}T18:00:00.000` : null,
    });
  });
}

/**
 * Arms a one-shot timer for the next click: from the click event to the end of the style and
 * layout of the render it caused (the work before the next paint).
 */
function armClickTimer() {
  document.addEventListener('click', (event) => {
    const from = event.timeStamp;
    setTimeout(() => {
      void document.body.offsetHeight;
      window.__clickMs.push(performance.now() - from);
    }, 0);
  }, { capture: true, once: true });
}

async function timedClick(page, locator) {
  const before = await page.evaluate(() => window.__clickMs.length);
  await page.evaluate(armClickTimer);
  await locator.click();
  await page.waitForFunction((count) => window.__clickMs.length > count, before);
}
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) * p)];

async function report(page, aim) {
  const times = await page.evaluate(() => window.__clickMs);
  const ms = (p) => percentile(times, p).toFixed(1);
  return `median ${ms(0.5)} ms, worst ${ms(1)} ms over ${times.length} runs (aim: ${aim} ms)`;
}

const tab = (page, name) => page.locator('.scope-tabs button', { hasText: name });

export const benchmarks = {
  'the today board rendering 1,000 open to-dos': async (page, baseUrl) => {
    await openBoard(page, baseUrl, { todos: todayTodos(1000) });
    await page.evaluate(() => (window.__clickMs = []));
    for (let round = 0; round < 5; round += 1) {
      await tab(page, '本周').click();
      await timedClick(page, tab(page, '今天'));
    }
    return report(page, 100);
  },

  'completing one of 1,000 open to-dos': async (page, baseUrl) => {
    await openBoard(page, baseUrl, { todos: todayTodos(1000) });
    await page.evaluate(() => (window.__clickMs = []));
    for (let round = 0; round < 10; round += 1) {
      await timedClick(page, page.locator('.todo-list > .todo-item:not(.done) .circle-check').nth(round));
    }
    return report(page, 16);
  },

  'switching to the month scope over 10,000 to-dos': async (page, baseUrl) => {
    await openBoard(page, baseUrl, { todos: monthTodos(10_000) });
    await page.evaluate(() => (window.__clickMs = []));
    for (let round = 0; round < 5; round += 1) {
      await timedClick(page, tab(page, '本月'));
      await tab(page, '今天').click();
    }
    return report(page, 100);
  },
};
