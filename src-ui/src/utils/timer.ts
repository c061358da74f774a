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
