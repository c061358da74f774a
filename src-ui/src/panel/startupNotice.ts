// What the panel tells the user about how the last start went: at most one notice.
import type { StartupHealth } from '@/shell/records';

export function startupNotice(
  health: StartupHealth | null,
  editsInterrupted: boolean,
): { title: string; message: string } | null {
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
