// The shell's window interface for the calling window. Sizes and positions the shell reports are
// physical pixels; `setSize`, `setMinSize` and a non-physical `setPosition` take logical ones.
import { invokeCommand, listenShellEvent } from './native';
import type { Unlisten } from '@/shell/bridge';

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface PhysicalPosition {
  x: number;
  y: number;
}

export interface LogicalSize {
  width: number;
  height: number;
}

export const windowMovedEvent = 'shell:window-moved';
export const windowResizedEvent = 'shell:window-resized';

export const appWindow = {
  outerSize: () => invokeCommand<PhysicalSize>('window.outer_size'),
  outerPosition: () => invokeCommand<PhysicalPosition>('window.outer_position'),
  scaleFactor: () => invokeCommand<number>('window.scale_factor'),
  isVisible: () => invokeCommand<boolean>('window.is_visible'),
  isFocused: () => invokeCommand<boolean>('window.is_focused'),
  setSize: (size: LogicalSize) => invokeCommand<void>('window.set_size', size),
  /** Null lifts the minimum. */
  setMinSize: (size: LogicalSize | null) =>
    invokeCommand<void>('window.set_min_size', size ?? { width: null, height: null }),
  setPosition: (x: number, y: number, physical: boolean) =>
    invokeCommand<void>('window.set_position', { x, y, physical }),
  show: () => invokeCommand<void>('window.show'),
  hide: () => invokeCommand<void>('window.hide'),
  setFocus: () => invokeCommand<void>('window.set_focus'),
  center: () => invokeCommand<void>('window.center'),
  destroy: () => invokeCommand<void>('window.destroy'),
  onMoved: (handler: (position: PhysicalPosition) => void): Promise<Unlisten> =>
    listenShellEvent(windowMovedEvent, (payload) => handler(payload as PhysicalPosition)),
  onResized: (handler: (size: PhysicalSize) => void): Promise<Unlisten> =>
    listenShellEvent(windowResizedEvent, (payload) => handler(payload as PhysicalSize)),
};
