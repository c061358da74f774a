// Some window managers focus no window once the desktop's file chooser closes (they pass over a
// window kept out of the taskbar, as the panel is), which would leave the keyboard nowhere and a
// question after the choice unanswerable without the mouse. The page takes its window's focus back.
import { isNativeHost } from '@/bridge/native';
import { appWindow } from '@/bridge/window';

/** For a file input's `change` and `cancel`: the calling window becomes the active one again. */
export async function refocusAfterFileChooser(): Promise<void> {
  if (!isNativeHost()) return;
  try {
    await appWindow.setFocus();
  } catch {
    // A refused focus leaves the page as usable by pointer as before.
  }
}
