// The native window commands the dock controller places the panel with. Every call names the
// calling window; the native side answers positions in both pixel kinds, sizes in logical ones.
import { currentWindowLabel, invokeCommand } from '@/bridge/native';

export interface WidgetMetrics {
  left: number;
  top: number;
  physicalLeft: number;
  physicalTop: number;
  /** The client width. */
  width: number;
  height: number;
  workLeft: number;
  workTop: number;
  workWidth: number;
  workHeight: number;
  scaleFactor: number;
  cursorInside: boolean;
  /** The window's right edge is within 80 px (at 96 DPI) of the work area's right edge. */
  nearRightEdge: boolean;
}

export interface WindowPolicy {
  enabled: boolean;
  expandedWidth: number;
  suspended: boolean;
}

export const nativeWindowCollapsedEvent = 'native-window-collapsed';

export const dockCommands = {
  widgetMetrics: () => invokeCommand<WidgetMetrics>('widget_metrics', { label: currentWindowLabel() }),
  /** Places the window at the right edge of its work area and answers where it now stands. */
  dockWindow: (expanded: boolean, width: number, height: number) =>
    invokeCommand<WidgetMetrics>('dock_window', { label: currentWindowLabel(), expanded, width, height }),
  /** True when the native side collapsed the panel because the pointer had left it. */
  autoCollapseWindow: (enabled: boolean) =>
    invokeCommand<boolean>('auto_collapse_window', { label: currentWindowLabel(), enabled }),
  configureWindowPolicy: (policy: WindowPolicy) => invokeCommand<void>('configure_window_policy', policy),
};
