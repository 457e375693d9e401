// The jobs one opening of the mods manager started, each with the tab it belongs to: a job's
// outcome is shown in that tab only, so an old job of another tab or an earlier run never reads
// as the result of what the player just did.
import { activeJobStatuses, type Job } from "../foundation/types";

export interface StartedJob {
  id: string;
  tab: string;
}

/** The ended job started last from `tab`, as the snapshot lists it; null while none has ended. */
export function tabOutcome(jobs: readonly Job[], started: readonly StartedJob[], tab: string): Job | null {
  for (let i = started.length - 1; i >= 0; i -= 1) {
    if (started[i].tab !== tab) continue;
    const job = jobs.find((j) => j.id === started[i].id);
    return job && !activeJobStatuses.includes(job.status) ? job : null;
  }
  return null;
}
