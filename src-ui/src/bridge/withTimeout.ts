/**
 * Settles like `promise` unless `ms` pass first, then rejects with `message`. The underlying work
 * is not cancelled; a late answer is dropped.
 */
export function withTimeout<T>(promise: Promise<T>, ms: number, message: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(message)), ms);
    promise.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

/** What a failed command or promise says, as callers show it. */
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
