// Records the native commands answer with, as the page reads them.

export type DatabaseStatus = 'healthy' | 'restored_backup' | 'reset_after_corruption' | (string & {});

export interface StartupHealth {
  previousExitUnclean: boolean;
  databaseStatus: DatabaseStatus;
  recoveredBackup: string | null;
  quarantinedDatabase: string | null;
  /** Why the previous version's data files were not imported at this start; null: nothing failed. */
  legacyImportFailure: string | null;
  /** The global shortcuts another program held when the program started, by name. */
  unavailableShortcuts?: string[];
}
