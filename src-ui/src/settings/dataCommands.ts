// The data page's native commands, typed as the page reads their answers.
import { importDatabase, invokeCommand } from '@/bridge/native';

export interface BackupInfo {
  name: string;
  createdAt: string;
  sizeBytes: number;
  automatic: boolean;
}

/** The database import refuses files over this size before reading them; the native side does too. */
export const maxImportDatabaseBytes = 33_554_432;

export const dataCommands = {
  listBackups: () => invokeCommand<BackupInfo[]>('list_backups'),
  backupNow: () => invokeCommand<string>('backup_now'),
  restoreBackup: (name: string) => invokeCommand<unknown>('restore_backup', { name }),
  deleteBackup: (name: string) => invokeCommand<void>('delete_backup', { name }),
  exportBackup: (name: string) => invokeCommand<string>('export_backup', { name }),
  exportJson: () => invokeCommand<string>('export_json'),
  exportDiagnostics: () => invokeCommand<string>('export_diagnostics'),
  openExportDirectory: () => invokeCommand<void>('open_export_directory'),
  importSnapshot: (snapshot: unknown, merge: boolean) => invokeCommand<unknown>('import_snapshot', { snapshot, merge }),
  importDatabase,
  dataDirectory: () => invokeCommand<string>('data_directory'),
  openDataDirectory: () => invokeCommand<void>('open_data_directory'),
};

/** Bytes as B, KB with one decimal or MB with two. */
export function formatBackupSize(bytes: number): string {
  if (bytes < 1_024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${(bytes / 1_024).toFixed(1)} KB`;
  return `${(bytes / 1_048_576).toFixed(2)} MB`;
}

/** The local date and 24-hour time; text that is no date is shown as stored. */
export function formatBackupTime(createdAt: string): string {
  const date = new Date(createdAt);
  return Number.isNaN(date.getTime()) ? createdAt : date.toLocaleString('zh-CN', { hour12: false });
}
