import { describe, expect, it } from 'vitest';
import type { StartupHealth } from '@/shell/records';
import { startupNotices } from './startupNotice';

const healthy: StartupHealth = {
  previousExitUnclean: false,
  databaseStatus: 'healthy',
  recoveredBackup: null,
  quarantinedDatabase: null,
  legacyImportFailure: null,
};

describe('startupNotices', () => {
  it('says why the previous version\'s files were not imported', () => {
    const failure = '数据格式错误：todos.json：层级嵌套超过 128 层';
    expect(startupNotices({ ...healthy, legacyImportFailure: failure }, false)).toEqual([
      { title: '旧版数据未能导入', message: `${failure}。原文件保持不变。` },
    ]);
  });

  it('puts a recovered database first, and says nothing after a sound start', () => {
    const recovered = { ...healthy, databaseStatus: 'restored_backup', recoveredBackup: 'a.db', legacyImportFailure: 'x' };
    expect(startupNotices(recovered, false).map((notice) => notice.title)).toEqual(['数据已安全恢复']);
    expect(startupNotices(healthy, false)).toEqual([]);
  });
});
