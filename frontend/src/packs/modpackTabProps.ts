// What the modpack tab and its panels take: the instance, its jobs, a catalog pack to open
// first, and where a planned change goes.
import type { Job } from "../foundation/types";
import type { InstanceRecord } from "../foundation/types";
import type { ModPlan } from "../foundation/modPlan";

export interface CatalogPackLink {
  project_id: string;
  title: string;
  version_hint?: string;
}

export interface ModpackTabProps {
  instance: InstanceRecord;
  blocked: boolean;
  jobs: Job[];
  browseOnOpen?: boolean;
  initialLink?: CatalogPackLink | null;
  onPlanned: (plan: ModPlan, focus: HTMLElement | null) => void;
  onConfigure: () => void;
}
