// The records of the mods screens and the rules the review and the installed tab share: the
// kind of a plan and its texts, the update candidates, the job the page follows.
import { activeJobStatuses, type Job } from "../foundation/types";
import type { InstalledMod, ModPlan, PlannedMod, Replacement } from "../foundation/modPlan";

export type { InstalledMod, ModPlan, PlannedMod, Replacement };

export interface UpdateInfo {
  current_version: string;
  latest_version: string;
  version_id: string;
  available: boolean;
  install_allowed?: boolean;
  current_channel?: string;
  channel?: string;
  game_version?: string;
  loader?: string;
  file_name?: string;
  changelog?: string;
  added_dependencies?: number;
  removed_dependencies?: number;
  warnings?: string[];
}

export interface UpdateResult {
  info?: UpdateInfo;
  error?: string;
  note?: string;
}

export interface UpdatePolicy {
  global: string;
  instance?: string | null;
  projects: Record<string, string>;
}

export const policyWords: readonly { value: string; label: string }[] = [
  { value: "stable", label: "안정 버전만" },
  { value: "beta", label: "베타까지 허용" },
  { value: "alpha", label: "알파까지 허용" },
  { value: "hold", label: "현재 버전 유지" },
  { value: "notify", label: "알림만 받기" },
];

export function policyLabel(value: string | null | undefined): string {
  return policyWords.find((w) => w.value === value)?.label ?? "";
}

export function channelWord(channel: string | null | undefined): string {
  return channel === "release" ? "안정" : channel === "beta" ? "베타" : channel === "alpha" ? "알파" : "분류 미확인";
}

export const isOff = (mod: InstalledMod) => mod.enabled === false;

export const supportedLoaders = ["fabric", "forge", "neoforge"];

/** Files whose checked update may go into the batch review. */
export function updateCandidates(results: Record<string, UpdateResult>): string[] {
  return Object.entries(results)
    .filter(([, r]) => r.info?.available === true && r.info.install_allowed !== false && !r.error)
    .map(([file]) => file);
}

export const batchLimit = 64;

/** The candidates still ticked, and whether they may be reviewed together. */
export function updateSelection(results: Record<string, UpdateResult>, deselected: ReadonlySet<string>) {
  const candidates = updateCandidates(results);
  const selected = candidates.filter((f) => !deselected.has(f));
  return { candidates, selected, reviewable: selected.length >= 1 && selected.length <= batchLimit };
}

export type PlanKind = "repair" | "remove" | "update" | "local" | "sync" | "import" | "compose" | "install";

export function planKind(plan: Pick<ModPlan, "action" | "replacements">): PlanKind {
  const { action } = plan;
  if (action === "repair") return "repair";
  if (action === "remove") return "remove";
  if (action !== "import" && action !== "sync" && (plan.replacements?.length ?? 0) > 0) return "update";
  if (action === "local" || action === "sync" || action === "import" || action === "compose") return action;
  return "install";
}

export const planTexts: Record<PlanKind, { title: string; heading: string; check: string; apply: string }> = {
  repair: {
    title: "모드팩 부분 복구 확인",
    heading: "이 모드들을 설치합니다",
    check: "보호 백업과 선택 파일 복구를 확인했습니다.",
    apply: "백업 후 선택 파일 복구",
  },
  remove: {
    title: "모드 제거 확인",
    heading: "보호 백업 후 선택한 모드를 제거합니다",
    check: "보호 백업과 선택한 모드 제거를 확인했습니다.",
    apply: "백업 후 제거",
  },
  update: {
    title: "모드 업데이트 확인",
    heading: "보호 백업 후 모드를 업데이트합니다",
    check: "보호 백업과 모드·필수 의존성 변경을 확인했습니다.",
    apply: "백업 후 업데이트",
  },
  local: {
    title: "JAR 추가 확인",
    heading: "선택한 JAR을 추가합니다",
    check: "선택한 JAR과 출처·의존성 안내를 확인했습니다.",
    apply: "확인 후 JAR 추가",
  },
  sync: {
    title: "모드팩 맞추기 확인",
    heading: "보호 백업 후 팩 지정 버전으로 맞춥니다",
    check: "보호 백업과 팩 지정 버전·필수 의존성 변경을 확인했습니다.",
    apply: "백업 후 모드팩 맞추기",
  },
  import: {
    title: "모드팩 적용 확인",
    heading: "보호 백업 후 모드팩을 가져옵니다",
    check: "보호 백업과 모드팩·필수 의존성 변경을 확인했습니다.",
    apply: "백업 후 모드팩 가져오기",
  },
  compose: {
    title: "추천 구성 확인",
    heading: "보호 백업 후 선택한 모드를 구성합니다",
    check: "보호 백업과 추천 모드·필수 의존성 변경을 확인했습니다.",
    apply: "백업 후 추천 모드 구성",
  },
  install: {
    title: "모드 설치 확인",
    heading: "이 모드들을 설치합니다",
    check: "모드·필수 의존성과 안내를 확인했습니다.",
    apply: "확인 후 모드 설치",
  },
};

/** An official update while the game runs waits for the game to end. */
export function isDeferred(plan: Pick<ModPlan, "action" | "shared">, gameRunning: boolean): boolean {
  return gameRunning && plan.action === "update" && !plan.shared;
}

/** The job record the page shows between starting a job and the snapshot naming it. */
export function madeUpJob(id: string, instanceId: string, now = new Date()): Job {
  return {
    id,
    instance_id: `mods:${instanceId}`,
    status: "queued",
    phase: "queued",
    created_at: now.toISOString(),
    message: "모드 작업을 시작하고 있습니다…",
    completed: 0,
    total: 0,
    bytes_per_second: 0,
  };
}

/** The mod job of the instance: the one just started, else the newest of the snapshot. */
export function modsJobOf(jobs: readonly Job[], instanceId: string, pending: Job | null): Job | null {
  if (pending) return jobs.find((j) => j.id === pending.id) ?? pending;
  let newest: Job | null = null;
  for (const job of jobs) {
    if (job.instance_id !== `mods:${instanceId}`) continue;
    if (!newest || job.created_at > newest.created_at) newest = job;
  }
  return newest;
}

export function jobIsActive(job: Job | null): boolean {
  return job !== null && activeJobStatuses.includes(job.status);
}
