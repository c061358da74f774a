// What the panel tells the user about how this start went: at most one notice on the data, then
// one on the global shortcuts that another program holds.
import type { StartupHealth } from '@/shell/records';

interface StartupNotice {
  title: string;
  message: string;
}

export function startupNotices(health: StartupHealth | null, editsInterrupted: boolean): StartupNotice[] {
  return [dataNotice(health, editsInterrupted), shortcutNotice(health)].filter((notice) => notice !== null);
}

function shortcutNotice(health: StartupHealth | null): StartupNotice | null {
  const names = health?.unavailableShortcuts;
  if (!Array.isArray(names) || names.length === 0) return null;
  return {
    title: '快捷键不可用',
    message: `${names.join('、')} 已被其他程序占用，暂时无法使用；可从托盘菜单打开面板或快速添加。`,
  };
}

function dataNotice(health: StartupHealth | null, editsInterrupted: boolean): StartupNotice | null {
  if (health?.databaseStatus === 'restored_backup') {
    return {
      title: '数据已安全恢复',
      message: `检测到数据库异常，已从备份 ${health.recoveredBackup ?? ''} 恢复；原文件已隔离保留。`,
    };
  }
  if (health?.databaseStatus === 'reset_after_corruption') {
    return {
      title: '数据存储需要处理',
      message: '检测到数据库异常且没有可用备份，原文件已隔离保留，并已创建新的数据存储。 ',
    };
  }
  if (health?.legacyImportFailure) {
    return { title: '旧版数据未能导入', message: `${health.legacyImportFailure}。原文件保持不变。` };
  }
  if (editsInterrupted) {
    return { title: '最近的修改可能未保存', message: '页面上次意外结束时，最后的修改还没有写入存储，请检查最近的改动。' };
  }
  if (health?.previousExitUnclean === true) {
    return { title: '已完成安全检查', message: '检测到上次未正常退出，当前数据完整性检查已通过。 ' };
  }
  return null;
}
