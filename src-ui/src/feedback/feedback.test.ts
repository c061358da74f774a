import { afterEach, describe, expect, it } from 'vitest';
import { chooseAttachments } from './attachments';
import { buildFeedbackEntry, formatFeedbackReport, withFreshId } from './entry';
import { createFeedbackForm, descriptionProblem, formFromDraft } from './form';
import { countQueuedFeedback, enqueueFeedback, fallbackOutboxKey } from './outbox';

const image = (name: string, type = 'image/png', size = 10) => new File([new Uint8Array(size)], name, { type });

describe('feedback form', () => {
  it.each([
    ['missing', null, null],
    ['not JSON', '{', null],
    ['not an object', '[1]', null],
    ['a foreign object', '{"__proto__":{"x":1},"title":7,"kind":"other"}', createFeedbackForm()],
    [
      'a draft of a suggestion',
      JSON.stringify({ kind: 'suggestion', title: '标'.repeat(70), frequency: '每天需要', impact: '影响使用', includeDiagnostics: false }),
      { ...createFeedbackForm(), kind: 'suggestion', title: '标'.repeat(60), frequency: '每天需要', includeDiagnostics: false },
    ],
    [
      'cut through a character outside the BMP',
      JSON.stringify({ title: `${'标'.repeat(59)}😀`, contact: `${'a'.repeat(98)}😀` }),
      { ...createFeedbackForm(), title: '标'.repeat(59), contact: `${'a'.repeat(98)}😀` },
    ],
  ])('reads a stored draft that is %s', (_, text, expected) => {
    const form = formFromDraft(text);
    expect(form).toEqual(expected);
    if (form) expect(Object.getPrototypeOf(form)).toBe(Object.prototype);
  });

  it('counts the description after trimming', () => {
    expect(descriptionProblem(`  ${'九'.repeat(9)}  `)).not.toBe('');
    expect(descriptionProblem('十'.repeat(10))).toBe('');
  });
});

describe('chooseAttachments', () => {
  it('takes at most three pictures and names the last refusal', () => {
    const files = [image('a.png'), image('b.gif', 'image/gif'), image('c.jpg', 'image/jpeg'), image('d.webp', 'image/webp'), image('e.png')];
    const choice = chooseAttachments(0, files);
    expect(choice.added.map((a) => a.name)).toEqual(['a.png', 'c.jpg', 'd.webp']);
    expect(choice.message).toBe('最多添加 3 张图片');
    expect(chooseAttachments(2, [image('b.gif', 'image/gif'), image('a.png')])).toMatchObject({
      added: [{ name: 'a.png' }],
      message: '仅支持 PNG、JPG 和 WebP 图片',
    });
  });

  it('accepts 2 MB exactly and refuses one byte more', () => {
    const choice = chooseAttachments(0, [image('big.png', 'image/png', 2_097_153), image('ok.png', 'image/png', 2_097_152)]);
    expect(choice.added.map((a) => a.name)).toEqual(['ok.png']);
    expect(choice.message).toBe('big.png 超过 2 MB');
  });
});

describe('feedback entry', () => {
  it('has an id of the UTC time whatever the time zone', () => {
    // The tests run west of UTC, where this instant is still 1 January locally.
    const entry = buildFeedbackEntry(createFeedbackForm(), [], null, new Date(Date.UTC(2026, 0, 2, 3, 4, 5)));
    expect(entry.id).toMatch(/^LOCAL-20260102030405-[0-9A-F]{4}$/);
    expect(withFreshId(entry).id).toMatch(/^LOCAL-20260102030405-[0-9A-F]{4}$/);
  });

  it('formats a report with the kind labels, the details present and the diagnostics', () => {
    const form = { ...createFeedbackForm(), kind: 'suggestion' as const, title: ' 标题 ', description: '描述内容描述内容描述',
      impact: '锦上添花', expected: '更快', contact: 'a@b.c' };
    const [first] = chooseAttachments(0, [image('图.png')]).added;
    const entry = { ...buildFeedbackEntry(form, [first!], null), id: 'LOCAL-1', diagnostics: { appVersion: 'v' } as never };
    expect(formatFeedbackReport(entry)).toBe(
      ['反馈编号：LOCAL-1', '类型：功能建议', '标题：标题', '', '描述内容描述内容描述', '', '重要程度：锦上添花', '',
        '期望效果：更快', '', '联系方式：a@b.c', '', '附件：图.png', '', '诊断信息：', '{\n  "appVersion": "v"\n}'].join('\n'),
    );
  });
});

// jsdom has no IndexedDB: these run the local-storage fallback.
describe('feedback outbox fallback', () => {
  afterEach(() => localStorage.clear());
  const entry = (id: string, withPicture = false) => ({
    ...buildFeedbackEntry({ ...createFeedbackForm(), title: 't', description: 'd' },
      withPicture ? chooseAttachments(0, [image('p.png')]).added : [], null),
    id,
  });
  const storedIds = () => (JSON.parse(localStorage.getItem(fallbackOutboxKey)!) as Array<{ id: string }>).map((e) => e.id);

  it('keeps the last 20 entries without pictures, and says so', async () => {
    for (let n = 1; n <= 20; n += 1) await enqueueFeedback(entry(`E${n}`));
    expect(await enqueueFeedback(entry('E21', true))).toMatchObject({ picturesKept: false });
    expect(storedIds()).toEqual(Array.from({ length: 20 }, (_, i) => `E${i + 2}`));
    const last = JSON.parse(localStorage.getItem(fallbackOutboxKey)!).at(-1);
    expect(last.attachments).toEqual([{ id: expect.any(String), name: 'p.png', type: 'image/png', size: 10 }]);
    expect(await countQueuedFeedback()).toBe(20);
  });

  it('treats an unreadable list as empty and never reuses an id', async () => {
    localStorage.setItem(fallbackOutboxKey, '{"not":"a list"}');
    expect(await countQueuedFeedback()).toBe(0);
    const first = await enqueueFeedback(entry('LOCAL-20260102030405-AAAA'));
    const second = await enqueueFeedback(entry('LOCAL-20260102030405-AAAA'));
    expect(second.entry.id).not.toBe(first.entry.id);
    expect(storedIds()).toEqual([first.entry.id, second.entry.id]);
  });
});
