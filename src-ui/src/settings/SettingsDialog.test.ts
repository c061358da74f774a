// The settings dialog inside the shell, driven through its elements; the fake shell plays the
// native side.
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { createPinia, type Pinia } from 'pinia';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { feedbackDraftKey } from '@/feedback/form';
import { useAppStore } from '@/store/app';
import { installFakeShell, removeFakeShell, type CommandHandler, type FakeShell } from '@/testing/fakeShell';
import { answerQuestions } from '@/testing/questions';
import { storedSnapshot, todoRecord } from '@/testing/records';
import DataManagement from './DataManagement.vue';
import FeedbackSettings from '@/feedback/FeedbackSettings.vue';
import SettingsDialog from './SettingsDialog.vue';

const mounted: VueWrapper[] = [];

afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount();
  removeFakeShell();
  localStorage.clear();
  vi.restoreAllMocks();
});

async function mountInShell(component: object, commands: Record<string, CommandHandler> = {}) {
  const saved: unknown[] = [];
  const shell = installFakeShell({
    load_snapshot: () => storedSnapshot({ todos: [todoRecord({ title: '旧' })] }),
    save_snapshot: (args) => void saved.push((args as { snapshot: unknown }).snapshot),
    list_backups: () => [],
    ...commands,
  });
  const pinia: Pinia = createPinia();
  const store = useAppStore(pinia);
  await store.initialize();
  await flushPromises();
  const wrapper = mount(component, { global: { plugins: [pinia] }, attachTo: document.body });
  mounted.push(wrapper);
  await flushPromises();
  return { wrapper, store, shell, saved };
}

async function choose(wrapper: VueWrapper, selector: string, files: File[]): Promise<void> {
  const input = wrapper.find(selector).element as HTMLInputElement;
  Object.defineProperty(input, 'files', { configurable: true, value: files });
  input.dispatchEvent(new Event('change'));
  await flushPromises();
}

const button = (wrapper: VueWrapper, text: string) => wrapper.findAll('button').find((b) => b.text() === text)!;
const status = (wrapper: VueWrapper) => wrapper.find('.data-status').text();
const calls = (shell: FakeShell, command: string) => shell.calls.filter((call) => call.command === command);
const argsOf = <T>(shell: FakeShell, command: string) => calls(shell, command).map((call) => call.args as T);

/** A file of `size` bytes without allocating them. */
function sizedFile(name: string, size: number): File {
  const file = new File(['{}'], name);
  Object.defineProperty(file, 'size', { value: size });
  return file;
}

describe('DataManagement', () => {
  it('refuses a database file over 32 MB without a command and sends one of exactly 32 MB', async () => {
    const asked = answerQuestions([true]);
    const imported = vi.fn(() => storedSnapshot({ todos: [todoRecord({ title: '导入' })] }));
    const { wrapper, shell, store } = await mountInShell(DataManagement, { import_database: imported });
    await choose(wrapper, 'input[accept=".db,application/x-sqlite3"]', [sizedFile('a.db', 33_554_433)]);
    expect(status(wrapper)).toBe('数据库文件不能超过 32 MB');
    expect(asked).toEqual([]);

    await choose(wrapper, 'input[accept=".db,application/x-sqlite3"]', [sizedFile('b.db', 33_554_432)]);
    expect(imported).toHaveBeenCalledTimes(1);
    expect([...argsOf<{ bytes: Uint8Array }>(shell, 'import_database')[0]!.bytes]).toEqual([123, 125]);
    expect(store.snapshot.todos.map((t) => t.title)).toEqual(['导入']);
    expect(status(wrapper)).toBe('完整数据库恢复完成；原数据已自动备份');
  });

  it('reports a failed opening of the export folder and keeps the other actions free while the opener runs', async () => {
    let finishOpening: (value: unknown) => void = () => {};
    let opening = (): Promise<unknown> => Promise.reject(new Error('无法打开导出目录：打开程序以退出码 3 结束'));
    const { wrapper } = await mountInShell(DataManagement, {
      open_export_directory: () => opening(),
      export_diagnostics: () => '/exports/diagnostics.json',
    });
    await button(wrapper, '打开导出目录').trigger('click');
    await flushPromises();
    expect(status(wrapper)).toBe('无法打开导出目录：打开程序以退出码 3 结束');

    opening = () => new Promise((resolve) => (finishOpening = resolve));
    await button(wrapper, '打开导出目录').trigger('click');
    await flushPromises();
    expect(wrapper.find('.data-status').exists()).toBe(false);
    await button(wrapper, '导出诊断报告').trigger('click');
    await flushPromises();
    expect(status(wrapper)).toBe('诊断报告已导出：/exports/diagnostics.json');
    finishOpening(null);
    await flushPromises();
    expect(status(wrapper)).toBe('诊断报告已导出：/exports/diagnostics.json');
  });

  it('imports the same JSON file twice, asks before replacing and refuses big or unreadable files', async () => {
    const asked = answerQuestions([false]);
    const { wrapper, shell } = await mountInShell(DataManagement, { import_snapshot: () => storedSnapshot() });
    const json = new File([JSON.stringify({ todos: [] })], 'data.json', { type: 'application/json' });
    await choose(wrapper, 'input[accept="application/json,.json"]', [json]);
    await choose(wrapper, 'input[accept="application/json,.json"]', [json]);
    expect(argsOf<{ merge: boolean }>(shell, 'import_snapshot').map((args) => args.merge)).toEqual([true, true]);
    expect(asked).toEqual([]);
    expect(status(wrapper)).toBe('数据合并完成；ID 冲突时保留了当前版本');

    await wrapper.find('.import-card .list-select-trigger').trigger('click');
    await flushPromises();
    await wrapper.find('.import-card [role="option"]:last-child').trigger('click');
    await choose(wrapper, 'input[accept="application/json,.json"]', [json]);
    expect(calls(shell, 'import_snapshot')).toHaveLength(2);
    expect(status(wrapper)).toBe('数据合并完成；ID 冲突时保留了当前版本');

    await choose(wrapper, 'input[accept="application/json,.json"]', [new File(['{'], 'bad.json')]);
    expect(status(wrapper)).toBe('无法读取该 JSON 文件，请确认它由待办导出');
    // The program's own export of 100,000 to-dos runs past 32 MB; the bound is that of such an
    // export with every to-do at its limits.
    await choose(wrapper, 'input[accept="application/json,.json"]', [sizedFile('export.json', 60_000_000)]);
    expect(asked).toHaveLength(2);
    await choose(wrapper, 'input[accept="application/json,.json"]', [sizedFile('big.json', 409_600_001)]);
    expect(status(wrapper)).toBe('导入文件不能超过 390 MB');
    expect(asked).toHaveLength(2);
    expect(calls(shell, 'import_snapshot')).toHaveLength(2);
  });

  it('saves pending edits before a restore, and refuses it while saving fails', async () => {
    answerQuestions([true]);
    let saveError: string | null = null;
    const { wrapper, shell, store, saved } = await mountInShell(DataManagement, {
      list_backups: () => [{ name: 'pinlet-1.db', createdAt: '2026-01-02T03:04:05+08:00', sizeBytes: 1_536, automatic: true }],
      restore_backup: () => storedSnapshot({ todos: [todoRecord({ title: '恢复' })] }),
      save_snapshot: (args) => {
        if (saveError) throw saveError;
        saved.push((args as { snapshot: unknown }).snapshot);
      },
    });
    expect(wrapper.find('.backup-list li').text()).toContain('自动备份');
    expect(wrapper.find('.backup-list li').text()).toContain(' · 1.5 KB');

    store.updateTodo(store.snapshot.todos[0]!, { title: '刚改' });
    saveError = '数据库错误：磁盘已满';
    await button(wrapper, '恢复').trigger('click');
    await flushPromises();
    expect(status(wrapper)).toBe('数据库错误：磁盘已满');
    expect(calls(shell, 'restore_backup')).toHaveLength(0);

    saveError = null;
    const before = saved.length;
    await button(wrapper, '恢复').trigger('click');
    await flushPromises();
    const firstSent = saved[before] as { todos: Array<{ title: string }> };
    expect(firstSent.todos[0]!.title).toBe('刚改');
    expect(calls(shell, 'restore_backup')).toHaveLength(1);
    expect(store.snapshot.todos[0]!.title).toBe('恢复');
    expect(status(wrapper)).toBe('恢复完成，当前数据已自动保留为安全备份');
  });

  it('deletes a backup only when confirmed, then leaves the focus on the list', async () => {
    const asked = answerQuestions([false, true]);
    let backups = [{ name: 'pinlet-1.db', createdAt: 'not a date', sizeBytes: 1_023, automatic: false }];
    const { wrapper, shell } = await mountInShell(DataManagement, {
      list_backups: () => backups,
      delete_backup: () => void (backups = []),
    });
    expect(wrapper.find('.backup-list li').text()).toContain('not a date · 1023 B');
    (button(wrapper, '删除').element as HTMLButtonElement).focus();
    await button(wrapper, '删除').trigger('click');
    await flushPromises();
    expect(asked).toEqual(['永久删除备份“pinlet-1.db”？此操作无法撤销。']);
    expect(calls(shell, 'delete_backup')).toHaveLength(0);
    expect(wrapper.find('.data-status').exists()).toBe(false);

    await button(wrapper, '删除').trigger('click');
    await flushPromises();
    expect(argsOf(shell, 'delete_backup')).toEqual([{ name: 'pinlet-1.db' }]);
    expect(status(wrapper)).toBe('备份已删除');
    expect(wrapper.findAll('.backup-list li')).toHaveLength(0);
    expect(document.activeElement).toBe(button(wrapper, '刷新').element);
  });

  it('runs one action at a time and shows a failure in the status line', async () => {
    let finish: (path: string) => void = () => {};
    const { wrapper, shell } = await mountInShell(DataManagement, {
      backup_now: () => new Promise((resolve) => (finish = resolve)),
      export_diagnostics: () => {
        throw '文件错误：只读';
      },
    });
    (button(wrapper, '立即备份').element as HTMLButtonElement).focus();
    await button(wrapper, '立即备份').trigger('click');
    await flushPromises();
    await button(wrapper, '导出诊断报告').trigger('click');
    await button(wrapper, '立即备份').trigger('click');
    expect(calls(shell, 'backup_now')).toHaveLength(1);
    expect(calls(shell, 'export_diagnostics')).toHaveLength(0);
    finish('/d/backups/pinlet-2.db');
    await flushPromises();
    expect(status(wrapper)).toBe('备份完成：/d/backups/pinlet-2.db');
    expect(document.activeElement).toBe(button(wrapper, '立即备份').element);

    await button(wrapper, '导出诊断报告').trigger('click');
    await flushPromises();
    expect(status(wrapper)).toBe('文件错误：只读');
  });

  it('takes the focus back from the dialog that caught it while the pressed button was disabled', async () => {
    let finish: (path: string) => void = () => {};
    const { wrapper } = await mountInShell(DataManagement, {
      backup_now: () => new Promise((resolve) => (finish = resolve)),
    });
    (button(wrapper, '立即备份').element as HTMLButtonElement).focus();
    await button(wrapper, '立即备份').trigger('click');
    await flushPromises();
    // The web view drops the focus of a disabled button; a re-render of the dialog's focus trap
    // then puts it on the dialog around the page.
    const dialog = wrapper.element as HTMLElement;
    dialog.tabIndex = -1;
    dialog.focus();
    finish('/d/backups/pinlet-2.db');
    await flushPromises();
    expect(document.activeElement).toBe(button(wrapper, '立即备份').element);
  });
});

describe('SettingsDialog', () => {
  it('puts the autostart switch back and says so when the registration fails', async () => {
    let refuse = true;
    const { wrapper, store } = await mountInShell(SettingsDialog, {
      set_autostart: () => {
        if (refuse) throw 'cannot write the autostart entry';
        return null;
      },
    });
    const box = wrapper.find('.setting-row input');
    await box.setValue(true);
    await flushPromises();
    expect(store.settings.autoStart).toBe(false);
    expect((box.element as HTMLInputElement).checked).toBe(false);
    expect(wrapper.find('[role="alert"]').text()).toBe('开启开机自动启动失败，请稍后重试');

    refuse = false;
    await box.setValue(true);
    await flushPromises();
    expect(store.settings.autoStart).toBe(true);
    expect(wrapper.find('[role="alert"]').exists()).toBe(false);
  });

  it('emits the window switches without changing them, and moves between pages by keys', async () => {
    const { wrapper, store } = await mountInShell(SettingsDialog);
    const tab = (id: string) => wrapper.find(`#settings-tab-${id}`);
    await tab('general').trigger('keydown', { key: 'ArrowUp' });
    await flushPromises();
    expect(tab('about').attributes('aria-selected')).toBe('true');
    expect(document.activeElement).toBe(tab('about').element);
    await tab('about').trigger('keydown', { key: 'ArrowDown' });
    await tab('general').trigger('keydown', { key: 'End' });
    await tab('about').trigger('keydown', { key: 'Home' });
    await tab('general').trigger('keydown', { key: 'ArrowDown' });
    expect(wrapper.find('#settings-panel-behavior').exists()).toBe(true);

    const [alwaysTop, autoCollapse] = wrapper.findAll('.setting-row input');
    await alwaysTop!.setValue(false);
    await autoCollapse!.setValue(false);
    expect(wrapper.emitted()).toMatchObject({ alwaysTop: [[]], autoCollapse: [[false]] });
    expect((alwaysTop!.element as HTMLInputElement).checked).toBe(true);
    expect(store.settings.alwaysOnTop).toBe(true);
  });

  it('says the data folder opened only when the opener succeeded, and a copy only when it was copied', async () => {
    let openError: string | null = '无法打开数据目录：打开程序以退出码 3 结束';
    const { wrapper } = await mountInShell(SettingsDialog, {
      open_data_directory: () => {
        if (openError) throw openError;
        return null;
      },
      data_directory: () => '/home/u/.local/share/app.pinlet.panel',
    });
    await wrapper.find('#settings-tab-data').trigger('click');
    await flushPromises();
    const message = () => wrapper.find('.data-message').text();
    await button(wrapper, '打开目录').trigger('click');
    await flushPromises();
    expect(message()).toBe('无法打开数据目录：打开程序以退出码 3 结束');
    openError = null;
    await button(wrapper, '打开目录').trigger('click');
    await flushPromises();
    expect(message()).toBe('已打开数据目录');

    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: () => Promise.reject() } });
    Object.defineProperty(document, 'execCommand', { configurable: true, value: () => false });
    await button(wrapper, '复制路径').trigger('click');
    await flushPromises();
    expect(wrapper.find('code').text()).toBe('/home/u/.local/share/app.pinlet.panel');
    expect(message()).toBe('复制失败，请手动选中路径复制');
  });
});

describe('FeedbackSettings', () => {
  it('keeps the draft between openings, drops a corrupt one, and queues a valid entry', async () => {
    localStorage.setItem(feedbackDraftKey, '{broken');
    const first = await mountInShell(FeedbackSettings);
    expect(localStorage.getItem(feedbackDraftKey)).toBeNull();
    await first.wrapper.find('#feedback-kind-problem').trigger('keydown', { key: 'ArrowRight' });
    await first.wrapper.find('#feedback-title').setValue('同步失败');
    await first.wrapper.find('#feedback-description').setValue('短');
    mounted.splice(0).forEach((wrapper) => wrapper.unmount());

    const { wrapper } = await mountInShell(FeedbackSettings);
    expect((wrapper.find('#feedback-title').element as HTMLInputElement).value).toBe('同步失败');
    expect(wrapper.find('#feedback-kind-suggestion').attributes('aria-selected')).toBe('true');
    await wrapper.find('form').trigger('submit');
    await flushPromises();
    expect(wrapper.find('#feedback-description-error').text()).toBe('请至少填写 10 个字，帮助我们理解情况');
    expect(document.activeElement?.id).toBe('feedback-description');

    await wrapper.find('#feedback-description').setValue('切换便签时，整个面板会卡住好几秒');
    await wrapper.find('form').trigger('submit');
    await flushPromises();
    expect(wrapper.find('.feedback-result code').text()).toMatch(/^LOCAL-\d{14}-[0-9A-F]{4}$/);
    expect(wrapper.find('.feedback-queue-count').text()).toBe('本机待提交 1 条');
    expect(localStorage.getItem(feedbackDraftKey)).toBeNull();
  });
});
