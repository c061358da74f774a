// The stylesheet in the built page: the eight palettes, the collapsed strip, the toasts'
// placement, reduced motion, and the quick-add window's transparent corners.
import assert from 'node:assert/strict';
import { installFakeShell } from './fakeShell.mjs';
import { decodePng } from './png.mjs';

const themeIds = ['warm-order', 'paper-companion', 'modern-warm', 'matcha-calm', 'honey-apricot', 'caramel-latte', 'rose-mist', 'butter-chestnut'];
// Each token's value in every theme, in the order of themeIds.
const palettes = {
  '--surface-panel': ['#fbfaf7', '#f7f4ee', '#fbf6f1', '#f6f3ec', '#fbf6ee', '#f6f1ea', '#faf3f1', '#fbf7ec'],
  '--surface-subtle': ['#f7f5ef', '#efebe2', '#f7efe6', '#efe9dc', '#f7efe0', '#efe7dc', '#f6eae8', '#f6efe0'],
  '--surface-muted': ['#eeebe2', '#e4dfd3', '#f0e4d6', '#e4dccb', '#f0e4cf', '#e4d8c8', '#efdedb', '#ede2cb'],
  '--surface-raised': ['#fff', '#fbf8f2', '#fff9f5', '#fbf9f3', '#fffaf2', '#faf5ee', '#fff8f6', '#fffcf2'],
  '--surface-input': ['#fff', '#fbf8f2', '#fff9f5', '#fbf9f3', '#fffaf2', '#faf5ee', '#fff8f6', '#fffcf2'],
  '--text-primary': ['#212730', '#2c2a26', '#3d3229', '#3f3a32', '#3a3228', '#332c24', '#3a2f2d', '#3a3427'],
  '--text-secondary': ['#5c6a80', '#6e6860', '#8a7466', '#7a7264', '#7d6e5c', '#6f6456', '#7c6a67', '#7a6f56'],
  '--text-muted': ['#78879f', '#878178', '#998375', '#8a8272', '#948470', '#8b7f70', '#97807c', '#93866a'],
  '--border-default': ['#e5e1d6', '#d6d0c2', '#e8d5c4', '#d8cfba', '#e6d8c2', '#dccdba', '#e8d3cf', '#e6d9bd'],
  '--border-strong': ['#d7d1c4', '#c6beae', '#d9c1ad', '#c8bea7', '#d6c3a6', '#cab7a0', '#d8beb9', '#d4c39f'],
  '--brand-primary': ['#e8734a', '#8b7355', '#e8a07a', '#7a9a6a', '#e59a4f', '#a9744f', '#cf8f91', '#d3a23f'],
  '--brand-strong': ['#c45a32', '#6e5a42', '#b96e4d', '#5f7d52', '#b5752c', '#8a5a3c', '#b06f72', '#a77a29'],
  '--status-success': ['#5b8c5a', '#7a8470', '#7b8e6a', '#6d8b5f', '#768e62', '#748664', '#718d67', '#768e62'],
  '--status-warning': ['#ad7f2a', '#8f814b', '#a2843e', '#998142', '#ad7f2a', '#9d7c35', '#a57e30', '#ad7f2a'],
  '--status-reminder': ['#d96842', '#9c684f', '#cc7753', '#b86f52', '#cd764e', '#bd6f52', '#c5745b', '#c57b52'],
  '--status-danger': ['#e05a5a', '#a66b5b', '#c27666', '#bd6c5c', '#cd6860', '#bd6258', '#c7616a', '#c86a5e'],
  '--overlay': ['#21273029', '#2c2a262b', '#3d322929', '#3f3a3229', '#3a322829', '#332c242b', '#3a2f2d29', '#3a342729'],
  '--shadow-color': ['#2c303429', '#37322a2b', '#4a382b29', '#433e342b', '#42362829', '#3a30262b', '#42323029', '#40382829'],
  '--panel-radius': ['14px', '12px', '20px', '18px', '18px', '13px', '20px', '16px'],
  '--dialog-radius': ['14px', '12px', '18px', '16px', '16px', '13px', '18px', '15px'],
  '--control-radius': ['9px', '8px', '11px', '10px', '10px', '8px', '11px', '9px'],
  '--tab-radius': ['9px 0 0 9px', '7px 0 0 7px', '13px 0 0 13px', '11px 0 0 11px', '11px 0 0 11px', '8px 0 0 8px', '13px 0 0 13px', '10px 0 0 10px'],
  '--panel-shadow': ['0 12px 34px', '0 12px 32px', '0 14px 38px', '0 12px 34px', '0 12px 34px', '0 12px 32px', '0 14px 38px', '0 12px 34px'],
};

const panelReady = (page) => page.locator('.app-shell').waitFor({ state: 'attached' });

/** Draws each [name, value] on a probe and reads it back, so that values compare as rendered. */
function drawn(entries) {
  const probe = document.body.appendChild(document.createElement('div'));
  const values = {};
  for (const [name, value] of entries) {
    const property = name.endsWith('-radius') ? 'border-radius' : name.endsWith('-shadow') ? 'box-shadow' : 'color';
    probe.style.setProperty(property, value);
    values[name] = getComputedStyle(probe).getPropertyValue(property);
    probe.style.removeProperty(property);
  }
  probe.remove();
  return values;
}

const tokenEntries = Object.keys(palettes).map((name) => [name, `var(${name})`]);

const setTheme = (page, id) =>
  page.evaluate((value) => {
    if (value === null) delete document.documentElement.dataset.theme;
    else document.documentElement.dataset.theme = value;
  }, id);

function expectedFor(index) {
  return Object.entries(palettes).map(([name, values]) => [
    name,
    name === '--panel-shadow' ? `${values[index]} ${palettes['--shadow-color'][index]}` : values[index],
  ]);
}

/** Adds markup with the components' class names, for rules whose views may not be on screen. */
const mount = (page, html) =>
  page.evaluate((markup) => {
    const holder = document.createElement('div');
    holder.className = 'style-probe';
    holder.style.cssText = 'position: fixed; inset: 0';
    holder.innerHTML = markup;
    document.body.append(holder);
  }, html);

const box = (page, selector) => page.locator(selector).first().boundingBox();
const style = (page, selector, property) =>
  page.locator(selector).first().evaluate((element, name) => getComputedStyle(element).getPropertyValue(name), property);

export const tests = {
  'every theme sets its whole palette, and no theme or an unknown one shows warm-order': async (page, baseUrl) => {
    await page.goto(baseUrl);
    await panelReady(page);
    for (const [index, id] of themeIds.entries()) {
      await setTheme(page, id);
      assert.deepEqual(await page.evaluate(drawn, tokenEntries), await page.evaluate(drawn, expectedFor(index)), id);
    }
    const warmOrder = await page.evaluate(drawn, expectedFor(0));
    for (const fallback of [null, 'no-such-theme']) {
      await setTheme(page, fallback);
      assert.deepEqual(await page.evaluate(drawn, tokenEntries), warmOrder, String(fallback));
    }
  },

  'the panel card and its aliases repaint with the theme': async (page, baseUrl) => {
    await page.goto(baseUrl);
    await panelReady(page);
    await mount(page, '<div class="panel"><div class="titlebar"></div></div><button class="primary">保存</button>');
    await setTheme(page, 'matcha-calm');
    assert.equal(await style(page, '.style-probe .panel', 'background-color'), 'rgb(246, 243, 236)');
    assert.equal(await style(page, '.style-probe .panel', 'border-radius'), '0px 18px 18px 0px');
    assert.equal(await style(page, '.style-probe .primary', 'background-color'), 'rgb(122, 154, 106)');
    assert.equal(await style(page, '.style-probe .titlebar', 'background-color'), 'rgb(239, 233, 220)');
    await setTheme(page, null);
    assert.equal(await style(page, '.style-probe .panel', 'background-color'), 'rgb(251, 250, 247)');
    assert.equal(await style(page, '.style-probe .primary', 'background-color'), 'rgb(232, 115, 74)');
  },

  'a collapsed shell shows only the 56 px rail, its tabs on one line': async (page, baseUrl) => {
    await page.setViewportSize({ width: 56, height: 600 });
    await page.goto(baseUrl);
    await panelReady(page);
    await mount(page, `<main class="app-shell collapsed"><nav class="side-rail">
      <button class="category-tab active">待办</button><button class="category-tab long-title">读书笔记...</button>
      </nav><section class="panel"></section></main>`);
    assert.equal(await style(page, '.style-probe .panel', 'display'), 'none');
    const rail = await box(page, '.style-probe .side-rail');
    assert.deepEqual([rail.x, rail.width, rail.height], [0, 56, 600]);
    const tab = await box(page, '.style-probe .long-title');
    assert.ok(tab.height < 40, `one line, not ${tab.height}px`);
    // The cut label stays centred right of the stripe, as a short one is.
    const line = await page.evaluate(() => {
      const range = document.createRange();
      range.selectNodeContents(document.querySelector('.style-probe .long-title'));
      const first = range.getClientRects()[0];
      return { x: first.x, width: first.width };
    });
    const room = { x: tab.x + 3, width: tab.width - 3 };
    assert.ok(Math.abs(line.x + line.width / 2 - (room.x + room.width / 2)) <= 3, JSON.stringify({ line, tab }));
  },

  'the notice toast is centred over the panel column whatever the rail width, and stands above the completion toast': async (page, baseUrl) => {
    await page.setViewportSize({ width: 480, height: 680 });
    await page.goto(baseUrl);
    await panelReady(page);
    const notice = '<div class="notice-toast" role="status"><span>!</span><div><strong>提示</strong><p>一条较长的提醒内容</p></div></div>';
    const done = '<div class="done-toast" role="status"><span>✓</span><div><strong>已完成</strong><p>写周报</p></div><button>撤销</button></div>';
    await mount(page, `<div class="toast-stack">${notice}${done}</div>`);
    // Measure the toasts at rest, once their rise has ended.
    await page.evaluate(() => Promise.all([...document.querySelectorAll('.style-probe :is(.notice-toast, .done-toast)')]
      .flatMap((toast) => toast.getAnimations()).map((animation) => animation.finished)));
    const bottomOf = (toast) => Math.round(680 - toast.y - toast.height);
    for (const rail of [56, 120]) {
      await page.evaluate((width) => document.documentElement.style.setProperty('--rail-width', `${width}px`), rail);
      const shown = await box(page, '.style-probe .notice-toast');
      const completion = await box(page, '.style-probe .done-toast');
      assert.ok(Math.abs(shown.x + shown.width / 2 - (rail + (480 - rail) / 2)) < 1, `rail ${rail}: ${JSON.stringify(shown)}`);
      assert.deepEqual([bottomOf(completion), Math.round(480 - completion.x - completion.width)], [12, 12]);
      assert.ok(shown.y + shown.height + 8 <= completion.y + 0.5, `apart: ${JSON.stringify({ shown, completion })}`);
    }
    await page.evaluate(() => document.querySelector('.style-probe .done-toast').remove());
    assert.equal(bottomOf(await box(page, '.style-probe .notice-toast')), 18);
  },

  'with reduced motion nothing pulses, bobs or slides': async (page, baseUrl) => {
    const moving = ['.rail-reminder-badge.pulsing', '.todo-item.focused', '.celebration-card', '.celebration-card img',
      '.notice-toast', '.done-toast'];
    const markup = `<span class="rail-reminder-badge pulsing">3</span><div class="todo-item focused"></div>
      <div class="celebration"><div class="celebration-card"><img alt=""></div></div>
      <div class="notice-toast"></div><div class="done-toast"></div>
      <div class="onboarding-dots"><span class="active"></span></div><div class="progress-track"><span></span></div>`;
    const animations = (page) => Promise.all(moving.map((s) => style(page, `.style-probe ${s}`, 'animation-name')));

    await page.goto(baseUrl);
    await panelReady(page);
    await mount(page, markup);
    assert.deepEqual(await animations(page), ['reminder-badge-pulse', 'todo-focus-pulse', 'celebrate-in', 'cat-bob',
      'toast-rise', 'toast-rise-panel']);
    assert.equal(await style(page, '.style-probe .onboarding-dots > *', 'transition-duration'), '0.16s, 0.16s');

    await page.emulateMedia({ reducedMotion: 'reduce' });
    assert.deepEqual(await animations(page), moving.map(() => 'none'));
    assert.equal(await style(page, '.style-probe .onboarding-dots > *', 'transition-property'), 'none');
    assert.equal(await style(page, '.style-probe .progress-track > *', 'transition-duration'), '1e-05s');
    assert.equal(await style(page, 'html', 'scroll-behavior'), 'auto');
  },

  'the quick-add window paints only its card, and paints it edge to edge without a compositor': async (page, baseUrl) => {
    await page.setViewportSize({ width: 460, height: 218 });
    for (const composited of [true, false]) {
      await installFakeShell(page, { label: 'quick-add', composited });
      await page.goto(`${baseUrl}?quick-add=1`);
      await page.locator('.quick-add-card').waitFor();
      const shot = decodePng(await page.screenshot({ omitBackground: true }));
      const corners = [[0, 0], [459, 0], [0, 217], [459, 217]].map(([x, y]) => shot.alpha(x, y));
      assert.deepEqual(corners, composited ? [0, 0, 0, 0] : [255, 255, 255, 255], `composited ${composited}`);
      assert.equal(shot.alpha(230, 109), 255);
    }
  },

  'without a compositor the panel window is drawn opaque, its card square': async (page, baseUrl) => {
    await installFakeShell(page, { composited: false });
    await page.goto(baseUrl);
    await panelReady(page);
    await mount(page, '<div class="panel"></div>');
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('opaque-window')), true);
    assert.equal(await style(page, 'body', 'background-color'), 'rgb(238, 235, 226)');
    assert.equal(await style(page, '.style-probe .panel', 'border-radius'), '0px');
  },
};
