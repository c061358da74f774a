// A stand-in for the object the desktop shell injects, for tests of the page's native paths.
import type { PinletShell } from '@/shell/bridge';

export type CommandHandler = (args?: object) => unknown;

export interface FakeShell extends PinletShell {
  composited: boolean;
  calls: Array<{ command: string; args: object | undefined }>;
  emitted: Array<{ target: string; event: string; payload: unknown }>;
  /** Delivers an event as the shell's event bus would. */
  deliver(event: string, payload: unknown): void;
}

/** Installs the fake on `window`; a handler that throws makes the command fail with that value. */
export function installFakeShell(commands: Record<string, CommandHandler> = {}, label = 'main'): FakeShell {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const shell: FakeShell = {
    label,
    composited: true,
    calls: [],
    emitted: [],
    async invoke(command, args) {
      shell.calls.push({ command, args });
      const handler = commands[command];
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

export function removeFakeShell(): void {
  delete window.__PINLET_SHELL__;
}
