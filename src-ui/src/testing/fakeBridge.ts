// The fake of the object the desktop shell injects, shared by the Vitest fake (fakeShell.ts) and
// the one the browser tests put into Chromium (tests/browser/fakeShell.mjs), which runs this
// function's source in the page: so it uses nothing from outside itself but types.
import type { PinletShell } from '@/shell/bridge';

export type CommandHandler = (args?: object) => unknown;

export interface FakeShell extends PinletShell {
  composited: boolean;
  /** Every invoke, in order. */
  calls: Array<{ command: string; args: object | undefined }>;
  emitted: Array<{ target: string; event: string; payload: unknown }>;
  /** Delivers an event as the shell's event bus would. */
  deliver(event: string, payload: unknown): void;
}

export interface FakeBridgeOptions {
  label: string;
  composited: boolean;
  /** Each command's native side; a command without one is refused as the shell refuses it. */
  handlerFor: (command: string) => CommandHandler | undefined;
  /** Record copies of the arguments, as they were when sent, instead of the objects themselves. */
  copyArgs: boolean;
}

/** Installs the fake on `window`; a handler that throws makes the command fail with that value. */
export function installFakeBridge({ label, composited, handlerFor, copyArgs }: FakeBridgeOptions): FakeShell {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  /** The arguments as the shell's bridge takes them when called: as JSON, byte arrays as they are. */
  const copyOfArgs = (args: object): object => {
    const bytes: Uint8Array[] = [];
    const text = JSON.stringify(args, (_key, value: unknown) =>
      value instanceof Uint8Array ? { $fakeBytes: bytes.push(value.slice()) - 1 } : value);
    return JSON.parse(text, (_key, value: unknown) =>
      typeof value === 'object' && value !== null && '$fakeBytes' in value
        ? bytes[(value as { $fakeBytes: number }).$fakeBytes]
        : value) as object;
  };
  const shell: FakeShell = {
    label,
    composited,
    calls: [],
    emitted: [],
    async invoke(command, args) {
      shell.calls.push({ command, args: copyArgs && args !== undefined ? copyOfArgs(args) : args });
      const handler = handlerFor(command);
      if (!handler) throw `unknown command ${command}`;
      return handler(args);
    },
    async listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
    async emit(event, payload) {
      shell.emitted.push({ target: '*', event, payload });
      shell.deliver(event, payload);
    },
    async emitTo(target, event, payload) {
      shell.emitted.push({ target, event, payload });
    },
    deliver(event, payload) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
  };
  window.__PINLET_SHELL__ = shell;
  return shell;
}
