// Quitting the program from the panel. Nothing unsaved is ever dropped: while a save keeps
// failing the program stays and the store keeps retrying. A failed exit leaves the panel up and
// saving, since destroying the window would leave a process with no window.
import { errorText, withTimeout } from '@/bridge/withTimeout';

export const flushWaitMs = 5_500;
export const exitWaitMs = 800;
const exitTimeoutText = '退出超时';

export interface QuitDeps {
  flushBeforeExit(): Promise<boolean>;
  exitApp(): Promise<void>;
  showNotice(title: string, message: string): void;
}

async function flushed(deps: QuitDeps): Promise<boolean> {
  try {
    return await withTimeout(deps.flushBeforeExit(), flushWaitMs, '');
  } catch {
    return false;
  }
}

export function createQuitter(deps: QuitDeps) {
  let quitting = false;

  return async function quitApp(): Promise<void> {
    if (quitting) return;
    quitting = true;
    try {
      if (!(await flushed(deps))) {
        deps.showNotice('暂未退出', '仍有内容未保存，应用会在后台自动重试；保存成功后再退出即可。 ');
        return;
      }
      await withTimeout(deps.exitApp(), exitWaitMs, exitTimeoutText);
    } catch (error) {
      deps.showNotice('退出失败', errorText(error));
    } finally {
      quitting = false;
    }
  };
}
