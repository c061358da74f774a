// A stand-in for the object the desktop shell injects, for tests of the page's native paths.
import { installFakeBridge, type CommandHandler, type FakeShell } from './fakeBridge';

export type { CommandHandler, FakeShell };

/** Installs the fake on `window`; a handler that throws makes the command fail with that value. */
export function installFakeShell(commands: Record<string, CommandHandler> = {}, label = 'main'): FakeShell {
  return installFakeBridge({ label, composited: true, handlerFor: (command) => commands[command], copyArgs: false });
}

export function removeFakeShell(): void {
  delete window.__PINLET_SHELL__;
}
