// How jobs read on the page: their order in the downloads view, their names, the controls
// each row offers, and the launch progress card's steps and texts.
import { activeJobStatuses, isActiveServerState, type AppSnapshot, type Job } from "../foundation/types";
import { formatBytes, formatRate, jobByteFigures, percentOf } from "../foundation/format";
import type { DiagnosisTarget } from "./diagnosis";

/** Active jobs outside the queue first, then the queue in order, then the finished ones. */
export function orderJobsForDisplay(snapshot: Pick<AppSnapshot, "jobs" | "download_queue">): Job[] {
  const queue = snapshot.download_queue ?? [];
  const key = (job: Job) => {
    const at = queue.indexOf(job.id);
    if (at >= 0 && job.status === "queued") return at + 1;
    if (["running", "cancelling", "queued", "paused"].includes(job.status)) return 0;
    return Number.POSITIVE_INFINITY;
  };
  // Finished jobs: the newest first, so the last run is at the top of the history.
  const tie = (a: { job: Job; index: number; key: number }, b: { job: Job; index: number; key: number }) =>
    a.key === Number.POSITIVE_INFINITY && a.job.created_at !== b.job.created_at
      ? (a.job.created_at < b.job.created_at ? 1 : -1)
      : a.index - b.index;
  return snapshot.jobs
    .map((job, index) => ({ job, index, key: key(job) }))
    .sort((a, b) => (a.key === b.key ? tie(a, b) : a.key < b.key ? -1 : 1))
    .map((e) => e.job);
}

const stoppedWords: Record<string, string> = { failed: "실패", cancelled: "취소", interrupted: "중단" };

/** A job that failed, was cancelled or was interrupted: it shows no bar and no percentage, since
 * the files found valid count as done and a failure on the last step would read complete. */
export function isStoppedJob(job: Job): boolean {
  return stoppedWords[job.status] !== undefined;
}

/** The footer of a job row: the start's time of day for a finished job, and the byte figures
 * unless a finished job downloaded nothing (an offline start, files all in place). */
export function jobFigures(job: Job, timeOfDay: (iso: string) => string = localTimeOfDay): string {
  const active = activeJobStatuses.includes(job.status);
  const parts: string[] = [];
  if (!active && job.created_at) parts.push(`${timeOfDay(job.created_at)} 시작`);
  if (isStoppedJob(job)) {
    const stopped = stoppedProgress(job);
    if (stopped !== null) parts.push(stopped);
    return parts.join(" · ");
  }
  // Until the job knows its bytes (a host still silent), its line speaks for it alone.
  if ((active || job.bytes_per_second > 0) && job.total > 0) {
    parts.push(`${percentOf(job.completed, job.total)}% · ${jobByteFigures(job)}`);
  }
  return parts.join(" · ");
}

function localTimeOfDay(iso: string): string {
  const at = new Date(iso);
  return Number.isNaN(at.getTime()) ? iso : at.toLocaleTimeString("ko-KR", { hour: "numeric", minute: "2-digit", second: "2-digit" });
}

export function queuePosition(snapshot: Pick<AppSnapshot, "download_queue">, job: Job): number {
  return job.status === "queued" ? (snapshot.download_queue ?? []).indexOf(job.id) + 1 : 0;
}

export type JobKind = "instance" | "server" | "prefetch" | "runtime" | "official-import" | "resources" | "mods" | "other";

export function jobKind(job: Job): JobKind {
  const id = job.instance_id;
  if (id.startsWith("server:")) return "server";
  if (id.startsWith("prefetch:")) return "prefetch";
  if (id.startsWith("runtime:")) return "runtime";
  if (id.startsWith("official-import:")) return "official-import";
  if (id.startsWith("resources:")) return "resources";
  if (id.startsWith("mods:")) return "mods";
  return "instance";
}

export function jobName(snapshot: Pick<AppSnapshot, "instances" | "servers">, job: Job): string {
  const id = job.instance_id;
  const instanceName = (instanceId: string) => snapshot.instances.find((i) => i.id === instanceId)?.name;
  const own = instanceName(id);
  if (own !== undefined) return own;
  if (id.startsWith("server:")) {
    const server = snapshot.servers.find((s) => s.id === id.slice("server:".length));
    if (server) return server.name;
  }
  if (id.startsWith("prefetch:")) return `${instanceName(id.slice(9)) ?? "게임"} · 파일 미리 받기`;
  if (id.startsWith("runtime:")) return "Java 설치";
  if (id.startsWith("official-import:")) return "기존 Minecraft 가져오기";
  if (id.startsWith("resources:")) return `${instanceName(id.slice(10)) ?? "인스턴스"} · ${job.subject || "리소스 추가"}`;
  if (id.startsWith("mods:")) return `${instanceName(id.slice(5)) ?? "인스턴스"} · ${job.subject || "모드 설치"}`;
  return "인스턴스 작업";
}

/** The row's line under its name: a paused job says so rather than what it was doing. */
export function jobMessage(job: Job): string {
  return job.status === "paused" ? "일시정지했습니다. 재개하면 멈춘 곳부터 이어서 진행합니다." : job.message;
}

/** The heading's counts: the jobs under way, and the paused ones apart. */
export function jobCounts(jobs: readonly Job[]): { going: number; paused: number } {
  const paused = jobs.filter((j) => j.status === "paused").length;
  return { going: jobs.filter((j) => activeJobStatuses.includes(j.status)).length - paused, paused };
}

/** Whose diagnosis a failed job's "문제 진단" opens; null for a Java install (its settings help). */
export function diagnosisTargetOf(snapshot: Pick<AppSnapshot, "instances" | "servers">, job: Job): DiagnosisTarget | null {
  const kind = jobKind(job);
  if (kind === "runtime") return null;
  const server = kind === "server";
  return { id: server ? job.instance_id.slice("server:".length) : job.instance_id, name: jobName(snapshot, job), server };
}

const ended = ["failed", "cancelled", "interrupted"];
/** The phases of an instance job that fetch, verify or install its files. */
const installPhases = ["metadata", "downloads", "natives", "loader_install"];

export interface RowControls {
  first: boolean;
  /** "pause" or "resume", or null when the row has no such button. */
  pause: "pause" | "resume" | null;
  pauseDisabled: boolean;
  cancel: boolean;
  cancelDisabled: boolean;
  diagnose: boolean;
  reimport: boolean;
  /** "mods" or "resourcepacks": the mods manager tab of the retry button. */
  manage: "mods" | "resourcepacks" | null;
  reinstall: boolean;
  /** A server job's retry: it starts the server again. */
  restart: boolean;
}

/** What the row controls read of the snapshot; a missing list reads as empty. */
export type RowSnapshot = Pick<AppSnapshot, "download_queue"> & Partial<Pick<AppSnapshot, "jobs" | "servers" | "server_states">>;

/** Starting a server again helps after its newest job ended without success, while the server
 * still exists and nothing of it is under way (a later start or the server itself). */
function restartable(snapshot: RowSnapshot, job: Job): boolean {
  if (!ended.includes(job.status)) return false;
  const serverId = job.instance_id.slice("server:".length);
  if (!(snapshot.servers ?? []).some((s) => s.id === serverId)) return false;
  if (isActiveServerState(snapshot.server_states?.[serverId])) return false;
  return !(snapshot.jobs ?? []).some((other) => other.instance_id === job.instance_id && other.id !== job.id && other.created_at > job.created_at);
}

export function rowControls(snapshot: RowSnapshot, job: Job): RowControls {
  const kind = jobKind(job);
  const position = queuePosition(snapshot, job);
  const inQueue = position > 0;
  const applying = job.phase === "mods_apply" || job.phase === "resources_apply";
  const pausable = (job.status === "running" || job.status === "paused" || inQueue) && kind !== "official-import";
  const over = ended.includes(job.status);
  const plain = !["mods", "resources", "prefetch", "official-import"].includes(kind);
  // An instance's files are installed again only where getting them failed: a game that ran out
  // of memory or a launch the player cancelled needs something else.
  const reinstall =
    kind === "instance"
      ? job.status === "interrupted" || (job.status === "failed" && installPhases.includes(job.phase))
      : over && plain && kind !== "server";
  return {
    first: inQueue && position > 1,
    pause: pausable ? (job.status === "paused" ? "resume" : "pause") : null,
    pauseDisabled: applying,
    cancel: activeJobStatuses.includes(job.status),
    cancelDisabled: applying,
    diagnose: job.status === "failed" && plain,
    reimport: over && kind === "official-import",
    manage: over && kind === "mods" ? "mods" : over && kind === "resources" ? "resourcepacks" : null,
    reinstall,
    restart: kind === "server" && restartable(snapshot, job),
  };
}

/** The command that installs a failed, cancelled or interrupted job's files again. */
export function reinstallCall(job: Job): { name: "install_java" | "install_instance"; args: object } {
  const id = job.instance_id;
  if (id.startsWith("runtime:")) return { name: "install_java", args: { major: Number(id.slice(8)) } };
  return { name: "install_instance", args: { id, launch: false } };
}

export const speedChoices: readonly number[] = [0, 1, 2, 5, 10, 20, 50, 100];

export function speedOptions(current: number | undefined): number[] {
  return Array.from(new Set([...speedChoices, current ?? 0])).sort((a, b) => a - b);
}

export function speedLabel(mib: number): string {
  return mib === 0 ? "제한 없음" : `${mib} MiB/s`;
}

// ---- launch progress card ---------------------------------------------------------------

export const launchSteps = ["준비", "파일 설치", "Java 검사", "게임 시작", "실행 중"] as const;

const phaseSteps: Record<string, number> = {
  queued: 1,
  account: 1,
  metadata: 1,
  downloads: 2,
  loader_install: 2,
  natives: 2,
  java: 3,
  launching: 4,
  game_running: 5,
  game_exited: 5,
};

/** The current step, counted from 1. */
export function launchStep(phase: string): number {
  return phaseSteps[phase] ?? 1;
}

export function byteProgressPhase(phase: string): boolean {
  return phase === "downloads" || phase === "runtime_downloads";
}

/** `running`: the instance's game runs. */
export function launchHeading(job: Job, running: boolean): string {
  if (job.status === "failed") return "실행 또는 설치에 실패했습니다";
  if (running || job.phase === "game_running") return "Minecraft 실행 중";
  if (job.phase === "game_exited") return "게임 종료";
  if (job.status === "paused") return "일시정지됨";
  return "Minecraft 설치 및 실행 준비";
}

/** Whether the failed job asks for an account while none is chosen. */
export function wantsAccount(job: Job, hasActiveAccount: boolean): boolean {
  return job.status === "failed" && job.phase === "account" && job.failure_hint === "select_account" && !hasActiveAccount;
}

/** How far a job that failed, was cancelled or was interrupted got, without a percentage: the
 * files found valid count as done, so a failure on the last step would read "100%". Null for
 * any other job, and for a stopped one that handled no bytes. */
export function stoppedProgress(job: Job): string | null {
  const word = stoppedWords[job.status];
  if (word === undefined || !(job.completed > 0)) return null;
  const reached = `${word} 전까지 ${formatBytes(job.completed)} 확인·다운로드`;
  return job.bytes_per_second > 0 ? `${reached} · ${formatRate(job.bytes_per_second)} 평균` : reached;
}

/** The line under the card's bar; none where the byte figures stand (once the total is known)
 * or, for a paused job, where they would stand: before its total is known the card shows no
 * line. A stopped job never has figures there: it says how far it got. */
export function launchDetail(job: Job, running: boolean, accountButton: boolean): string | null {
  const stopped = stoppedProgress(job);
  const end = (line: string) => (stopped === null ? line : `${stopped} · ${line}`);
  if (job.status === "failed") {
    return end(accountButton ? "기본 계정을 선택하거나 다시 로그인한 뒤 실행해 주세요." : "문제 진단에서 단서를 확인할 수 있습니다.");
  }
  if (isStoppedJob(job)) return end("다시 시도하면 확인한 파일은 재사용합니다.");
  if (byteProgressPhase(job.phase) && job.total > 0) return null;
  if (running) return "게임 창이 준비될 때까지 기다려 주세요. 종료 결과도 이곳에 표시됩니다.";
  // A paused job goes on only when resumed, which its message line says.
  if (job.status === "paused") return null;
  return "현재 단계를 마치면 자동으로 다음 단계로 진행합니다.";
}

/** The job the card follows: the newest job of the instance (created_at compared as text). */
export function latestJobOf(jobs: Job[], instanceId: string): Job | undefined {
  let latest: Job | undefined;
  for (const job of jobs) {
    if (job.instance_id !== instanceId) continue;
    if (!latest || job.created_at > latest.created_at) latest = job;
  }
  return latest;
}

export interface LaunchCardState {
  onHome: boolean;
  running: boolean;
  dismissed: string;
}

export function showLaunchCard(job: Job | undefined, { onHome, running, dismissed }: LaunchCardState): job is Job {
  if (!job) return false;
  const failed = job.status === "failed";
  if (!(onHome || !running || failed)) return false;
  // A finished run (a normal exit too) has no card: the downloads view keeps its row.
  if (!(activeJobStatuses.includes(job.status) || failed || (running && job.phase === "game_running"))) return false;
  return job.id !== dismissed;
}

export function pendingJob(instanceId: string): Job {
  return {
    id: "pending",
    instance_id: instanceId,
    status: "queued",
    phase: "queued",
    created_at: "",
    message: "실행 요청을 전달하고 있습니다.",
    completed: 0,
    total: 0,
    bytes_per_second: 0,
  };
}
