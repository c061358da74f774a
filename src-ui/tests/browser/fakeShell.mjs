// A stand-in for the desktop shell's injected bridge, for browser tests of the page's native
// paths. `installFakeShell(page, options)` runs before the page's own script; the test then reads
// what the page asked of the shell and plays the native side through `window.__fakeShell`:
//   calls      every invoke, in order: {command, args}
//   emitted    every emit / emitTo: {target, event, payload}
//   saved      the last snapshot `save_snapshot` received
//   deliver(event, payload)   an event of the shell's event bus, as the native side sends it
//   respond(command, answer)  changes a command's answer from then on (see `answers` below)
//
// `options.answers` maps a command to its answer: {value} resolves with the value, {error}
// rejects with the text, {delayMs} first waits; any command without an answer resolves with the
// defaults below, and one without a default rejects as the shell does ("unknown command …").

import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const defaultAnswers = {
  get_startup_health: { value: { previousExitUnclean: false, databaseStatus: 'healthy', recoveredBackup: null,
    quarantinedDatabase: null, legacyImportFailure: null } },
  set_desktop_layer: { value: true },
  configure_window_policy: { value: null },
  hide_main: { value: null },
  show_quick_add: { value: null },
  quick_add_ready: { value: null },
  focus_main: { value: null },
  exit_app: { value: null },
  'window.hide': { value: null },
  'window.show': { value: null },
  'window.set_focus': { value: null },
  'window.center': { value: null },
  'window.is_focused': { value: true },
  'window.is_visible': { value: true },
  'window.scale_factor': { value: 1 },
  'window.outer_size': { value: { width: 480, height: 680 } },
  'window.outer_position': { value: { x: 780, y: 40 } },
  'window.set_size': { value: null },
  'window.set_min_size': { value: null },
  'window.set_position': { value: null },
  'window.start_dragging': { value: null },
  'window.start_resize_dragging': { value: null },
  'window.destroy': { value: null },
  'notification.permission_granted': { value: true },
  'notification.request_permission': { value: 'granted' },
  'notification.notify': { value: null },
};

const emptySnapshot = { schemaVersion: 8, todos: [], categories: [], settings: {} };

// The bridge itself is the Vitest fake's (src/testing/fakeBridge.ts): its source, types taken out,
// runs in the page ahead of the script below.
const bridgeSource = ts.transpileModule(
  await readFile(fileURLToPath(new URL('../../src/testing/fakeBridge.ts', import.meta.url)), 'utf8'),
  { compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ESNext, verbatimModuleSyntax: true } },
).outputText;
const { installFakeBridge } = await import(`data:text/javascript,${encodeURIComponent(bridgeSource)}`);

/** Runs in the page: answers from the table, `load_snapshot` and `save_snapshot` from memory. */
function fakeShellScript({ label, composited, snapshot, answers }) {
  const table = { ...answers };
  const fromTable = (command) => {
    const entry = table[command];
    return entry && (async () => {
      if (entry.delayMs) await new Promise((resolve) => setTimeout(resolve, entry.delayMs));
      if ('error' in entry) throw entry.error;
      return structuredClone(entry.value);
    });
  };
  const handlerFor = (command) => {
    if (command === 'load_snapshot' && !(command in table)) return () => structuredClone(state.saved ?? snapshot);
    if (command === 'save_snapshot' && !(command in table)) {
      return (args) => {
        state.saved = JSON.parse(JSON.stringify(args.snapshot));
        return null;
      };
    }
    return fromTable(command);
  };
  const state = Object.assign(installFakeBridge({ label, composited, handlerFor, copyArgs: true }), {
    saved: null,
    respond(command, answer) {
      table[command] = answer;
    },
  });
  // The panel's side of the quick-add window's start: it answers with its tags and settings.
  const emitTo = state.emitTo;
  state.emitTo = async (target, event, payload) => {
    await emitTo(target, event, payload);
    if (target === 'main' && event === 'quick-add-context-request') {
      state.deliver('quick-add-context', { tags: snapshot.tags ?? [], settings: snapshot.settings ?? {} });
    }
  };
  window.__fakeShell = state;
}

/**
 * Installs the fake before the page loads. `snapshot` is what `load_snapshot` answers (by default
 * an empty one, which the page repairs into a first run); `label` is the window's label ("main" or
 * "quick-add"); `composited` false plays a desktop without a compositing manager.
 */
export async function installFakeShell(page, { label = 'main', composited = true, snapshot = emptySnapshot, answers = {} } = {}) {
  const options = { label, composited, snapshot, answers: { ...defaultAnswers, ...answers } };
  await page.addInitScript({ content: `${installFakeBridge}\n(${fakeShellScript})(${JSON.stringify(options)});` });
}

/** What the page asked of the shell so far. */
export const shellCalls = (page, command) =>
  page.evaluate((name) => window.__fakeShell.calls.filter((c) => !name || c.command === name), command);

/** The last snapshot the page saved. */
export const savedSnapshot = (page) => page.evaluate(() => window.__fakeShell.saved);

/** Plays an event of the shell's event bus. */
export const deliverShellEvent = (page, event, payload) =>
  page.evaluate(([e, p]) => window.__fakeShell.deliver(e, p), [event, payload]);
