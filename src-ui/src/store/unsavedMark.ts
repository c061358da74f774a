// A mark in local storage while edits wait to be stored. Local storage is kept outside the page's
// web process, so a page that starts and finds the mark knows that the page before it ended
// (crashed, or its process was killed) with edits storage never received, and can say so.
export const unsavedEditsKey = 'pinlet-unsaved-edits';

export function markUnsavedEdits(unsaved: boolean, storage: Storage = localStorage): void {
  try {
    if (unsaved) storage.setItem(unsavedEditsKey, '1');
    else storage.removeItem(unsavedEditsKey);
  } catch {
    // A full or refused local storage loses only the hint, never an edit.
  }
}

export function previousEditsUnsaved(storage: Storage = localStorage): boolean {
  try {
    return storage.getItem(unsavedEditsKey) !== null;
  } catch {
    return false;
  }
}
