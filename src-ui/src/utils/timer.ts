/** One pending timeout that a newer start replaces. */
export class RestartableTimer {
  private id: ReturnType<typeof setTimeout> | undefined;

  restart(ms: number, run: () => void): void {
    this.cancel();
    this.id = setTimeout(() => {
      this.id = undefined;
      run();
    }, ms);
  }

  cancel(): void {
    clearTimeout(this.id);
    this.id = undefined;
  }
}

/**
 * Resolves once the page has drawn a frame, or after `limitMs`: a page whose window is hidden draws
 * none.
 */
export function frameDrawn(limitMs: number): Promise<void> {
  return new Promise((resolve) => {
    const limit = setTimeout(resolve, limitMs);
    requestAnimationFrame(() => requestAnimationFrame(() => {
      clearTimeout(limit);
      resolve();
    }));
  });
}
