// The rules of the import sheet: what the back end answers, and how the review and the copy
// read from it.
import { formatBytes, loaderLabel, percentOf } from "../foundation/format";
import type { Job } from "../foundation/types";

export interface ScanEntry {
  id: string;
  name: string;
  kind: string;
  version: string;
  issue?: string | null;
}

export interface OfficialScan {
  id: string;
  path: string;
  warnings: string[];
  entries: ScanEntry[];
}

export interface ImportPlan {
  id: string;
  instance: { id: string; name: string; version: string; loader: string; loader_version?: string | null; memory_mb: number };
  source: string;
  game_directory: string;
  files: number;
  bytes: number;
  warnings: string[];
  worlds: boolean;
}

export const nameLimit = 80;
export const importSteps = ["설치 구성 선택", "내용 검토", "복사"] as const;
export const noJobMessage = "가져오기를 시작하는 중…";
export const unfinishedMessage = "가져오기를 마치지 못했습니다. 원본은 보존했습니다.";
export const missingInstanceMessage = "가져온 인스턴스를 확인하지 못했습니다. 목록을 새로 확인해 주세요.";

/** The step the list marks: 3 while a job runs, 2 with a plan, else 1. */
export function currentStep(plan: ImportPlan | null, jobId: string): 1 | 2 | 3 {
  if (jobId !== "") return 3;
  return plan ? 2 : 1;
}

/** The first characters of a name, as the name field holds it. */
export function clipName(name: string): string {
  return Array.from(name).slice(0, nameLimit).join("");
}

export function minecraftLine(plan: ImportPlan): string {
  const { version, loader, loader_version } = plan.instance;
  return `${version} · ${loaderLabel(loader)}${loader_version ? ` ${loader_version}` : ""}`;
}

export function filesLine(plan: ImportPlan): string {
  return `${plan.files.toLocaleString("ko-KR")}개 · ${formatBytes(plan.bytes)}`;
}

export function selectedDataLine(settings: boolean, plan: ImportPlan): string {
  return `${settings ? "모드·설정·팩·서버 목록" : "버전과 실행 구성"}${plan.worlds ? " + 월드" : ""}`;
}

/** The review's rows, in order. */
export function reviewRows(plan: ImportPlan, settings: boolean): [string, string][] {
  return [
    ["원래 설치 구성", plan.source],
    ["Minecraft", minecraftLine(plan)],
    ["게임 데이터 원본", plan.game_directory],
    ["새 환경", "독립 폴더 · 원본 보존"],
    ["RAM", `${plan.instance.memory_mb} MiB · Java 자동 선택`],
    ["복사할 파일", filesLine(plan)],
    ["선택한 데이터", selectedDataLine(settings, plan)],
  ];
}

export function canImport(plan: ImportPlan, confirmed: boolean, gameClosed: boolean): boolean {
  return confirmed && (!plan.worlds || gameClosed);
}

export interface CopyProgress {
  message: string;
  percent: number;
  figures: string;
}

/** The copy's line, bar and figures, the plan's bytes standing in while the job has no total. */
export function copyProgress(job: Job | undefined, plan: ImportPlan): CopyProgress {
  const completed = job?.completed ?? 0;
  const total = job && job.total > 0 ? job.total : plan.bytes;
  return {
    message: job?.message || noJobMessage,
    percent: percentOf(completed, total),
    figures: `${formatBytes(completed)} / ${formatBytes(plan.bytes)}`,
  };
}

export type JobOutcome = { kind: "running" } | { kind: "completed" } | { kind: "ended"; message: string };

export function jobOutcome(job: Job | undefined): JobOutcome {
  if (!job) return { kind: "running" };
  if (job.status === "completed") return { kind: "completed" };
  if (job.status === "failed" || job.status === "cancelled" || job.status === "interrupted")
    return { kind: "ended", message: job.message || unfinishedMessage };
  return { kind: "running" };
}
