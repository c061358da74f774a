// The turn of the day: one timer to the next local midnight. Timers run on the monotonic clock,
// so after a resume or a set clock the timer is armed again from the clock as it is then.

/** Milliseconds from `now` to the next local midnight (daylight-saving days included). */
export function untilNextMidnight(now: Date): number {
  const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
  return midnight.getTime() - now.getTime();
}

export interface DayClock {
  /** The clock moved (a resume, a set clock): the day is taken up again and the timer re-armed. */
  clockChanged(): void;
  stop(): void;
}

/** Calls `dayMayHaveTurned` at each midnight and whenever the clock moved. */
export function startDayClock(dayMayHaveTurned: () => void): DayClock {
  let timer: ReturnType<typeof setTimeout> | undefined;

  function arm(): void {
    clearTimeout(timer);
    // A timer that wakes a little early finds the same day and is armed again for the rest.
    timer = setTimeout(() => {
      dayMayHaveTurned();
      arm();
    }, untilNextMidnight(new Date()));
  }

  arm();
  return {
    clockChanged(): void {
      dayMayHaveTurned();
      arm();
    },
    stop(): void {
      clearTimeout(timer);
    },
  };
}
