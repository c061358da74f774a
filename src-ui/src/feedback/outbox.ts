// The local outbox of feedback entries: IndexedDB, which keeps the screenshots, with a
// local-storage list as the fallback when the database cannot be used.
import { withFreshId, type FeedbackEntry } from './entry';

export const feedbackDatabaseName = 'pinlet-feedback';
export const outboxStoreName = 'outbox';
export const fallbackOutboxKey = 'pinlet-feedback-outbox';
export const fallbackOutboxLimit = 20;
// An id is taken again only when two entries share a second and four random digits.
const idAttempts = 5;

export interface EnqueueResult {
  /** The entry as stored (its id may have been renewed after a collision). */
  entry: FeedbackEntry;
  /** False when the fallback kept the entry without the pictures it had. */
  picturesKept: boolean;
}

function failure(error: unknown, text: string): Error {
  return error instanceof Error ? error : new Error(text);
}

function openFeedbackDatabase(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      request = indexedDB.open(feedbackDatabaseName, 1);
    } catch (error) {
      reject(failure(error, '无法打开反馈队列'));
      return;
    }
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(outboxStoreName)) {
        request.result.createObjectStore(outboxStoreName, { keyPath: 'id' });
      }
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(failure(request.error, '无法打开反馈队列'));
    request.onblocked = () => reject(new Error('无法打开反馈队列'));
  });
}

const isConstraintError = (error: unknown): boolean => error instanceof DOMException && error.name === 'ConstraintError';

/** Adds (never overwrites) the entry and waits for the transaction to complete. */
function addToDatabase(database: IDBDatabase, entry: FeedbackEntry): Promise<void> {
  return new Promise((resolve, reject) => {
    const transaction = database.transaction(outboxStoreName, 'readwrite');
    transaction.objectStore(outboxStoreName).add(entry);
    transaction.oncomplete = () => resolve();
    transaction.onerror = () => reject(failure(transaction.error, '反馈保存失败'));
    transaction.onabort = () => reject(failure(transaction.error, '反馈保存失败'));
  });
}

async function enqueueInDatabase(entry: FeedbackEntry): Promise<FeedbackEntry> {
  const database = await openFeedbackDatabase();
  try {
    let candidate = entry;
    for (let attempt = 1; ; attempt += 1) {
      try {
        await addToDatabase(database, candidate);
        return candidate;
      } catch (error) {
        if (!isConstraintError(error) || attempt >= idAttempts) throw error;
        candidate = withFreshId(candidate);
      }
    }
  } finally {
    database.close();
  }
}

/** Entries of the fallback list; a missing or unreadable list counts as empty. */
function readFallbackOutbox(): Array<Record<string, unknown>> {
  let stored: unknown;
  try {
    stored = JSON.parse(localStorage.getItem(fallbackOutboxKey) ?? '[]');
  } catch {
    return [];
  }
  if (!Array.isArray(stored)) return [];
  return stored.filter(
    (item): item is Record<string, unknown> =>
      typeof item === 'object' && item !== null && !Array.isArray(item) && typeof item.id === 'string',
  );
}

function enqueueInFallback(entry: FeedbackEntry): FeedbackEntry {
  const list = readFallbackOutbox();
  const taken = new Set(list.map((item) => item.id));
  let candidate = entry;
  while (taken.has(candidate.id)) candidate = withFreshId(candidate);
  const withoutPictures = {
    ...candidate,
    attachments: candidate.attachments.map(({ id, name, type, size }) => ({ id, name, type, size })),
  };
  list.push(withoutPictures);
  localStorage.setItem(fallbackOutboxKey, JSON.stringify(list.slice(-fallbackOutboxLimit)));
  return candidate;
}

/** Keeps the entry in the database, or else in the fallback list; only the fallback's failure throws. */
export async function enqueueFeedback(entry: FeedbackEntry): Promise<EnqueueResult> {
  try {
    return { entry: await enqueueInDatabase(entry), picturesKept: true };
  } catch {
    return { entry: enqueueInFallback(entry), picturesKept: entry.attachments.length === 0 };
  }
}

function countInDatabase(database: IDBDatabase): Promise<number> {
  return new Promise((resolve, reject) => {
    const request = database.transaction(outboxStoreName, 'readonly').objectStore(outboxStoreName).count();
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(failure(request.error, '反馈队列读取失败'));
  });
}

export async function countQueuedFeedback(): Promise<number> {
  try {
    const database = await openFeedbackDatabase();
    try {
      return await countInDatabase(database);
    } finally {
      database.close();
    }
  } catch {
    return readFallbackOutbox().length;
  }
}
