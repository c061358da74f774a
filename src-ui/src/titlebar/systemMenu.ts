// The entries of the application menu behind the title bar's "···" button.

export type SystemMenuAction =
  | 'quick-add' | 'search' | 'unplanned' | 'reminders' | 'tags' | 'templates' | 'trash' | 'settings' | 'quit';

export interface SystemMenuEntry {
  id: SystemMenuAction;
  text: string;
  hint?: string;
  /** Shown when above 0. */
  count?: number;
  danger?: boolean;
}

export interface SystemMenuSection {
  label: string;
  entries: SystemMenuEntry[];
}

export interface SystemMenuCounts {
  unplanned: number;
  reminders: number;
  tags: number;
  trash: number;
}

export function systemMenuSections(counts: SystemMenuCounts): SystemMenuSection[] {
  return [
    {
      label: '快速操作',
      entries: [
        { id: 'quick-add', text: '快速添加待办', hint: 'Ctrl+Shift+Enter' },
        { id: 'search', text: '搜索待办', hint: 'Ctrl+K' },
        { id: 'unplanned', text: '待安排', count: counts.unplanned },
        { id: 'reminders', text: '提醒中心', count: counts.reminders },
      ],
    },
    {
      label: '整理与管理',
      entries: [
        { id: 'tags', text: '标签管理', count: counts.tags },
        { id: 'templates', text: '待办模板' },
        { id: 'trash', text: '待办回收站', count: counts.trash },
      ],
    },
    {
      label: '应用',
      entries: [
        { id: 'settings', text: '设置' },
        { id: 'quit', text: '退出', danger: true },
      ],
    },
  ];
}
