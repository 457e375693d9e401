// The launch tools' rules without the page: the batch change's selection and review, launch
// presets in form and summary, and the play record's figures.
import { activeJobStatuses, type Instance, type Job } from "../foundation/types";

// Batch changes.

export type BatchKind = "" | "ram" | "java" | "backup";
export type BatchChange = { kind: "ram"; mb: number } | { kind: "java"; path: string } | { kind: "backup" };

export interface JavaRuntime {
  path: string;
  version: string;
  arch: string;
  [field: string]: unknown;
}

export const sixtyFourBit = (runtime: JavaRuntime) => ["amd64", "x86_64", "aarch64"].includes(runtime.arch);

export const javaChoiceLabel = (runtime: JavaRuntime, index: number) => `Java ${runtime.version} · ${runtime.arch} · #${index + 1}`;

/** The change the form describes, or none while it is incomplete. */
export function batchChange(kind: BatchKind, ramText: string, javaChoice: string | null): BatchChange | null {
  if (kind === "ram") {
    const text = ramText.trim();
    if (!/^\d+$/.test(text)) return null;
    const mb = Number(text);
    return mb >= 512 && mb <= 65536 ? { kind: "ram", mb } : null;
  }
  if (kind === "java") return javaChoice === null ? null : { kind: "java", path: javaChoice };
  if (kind === "backup") return { kind: "backup" };
  return null;
}

/** The rule for one instance id: it runs, or an active job is its own or works on mods or resources. */
export function instanceBusy(id: string, running: readonly string[], jobs: readonly Job[]): boolean {
  if (running.includes(id)) return true;
  return jobs.some(
    (job) =>
      activeJobStatuses.includes(job.status) &&
      (job.instance_id === id || job.instance_id.startsWith("mods:") || job.instance_id.startsWith("resources:")),
  );
}

interface EnvironmentShape {
  mode?: string;
  shares?: unknown[];
}

/** Why a row cannot be chosen for this change, or none. */
export function blockedReason(instance: Instance, kind: BatchKind, busy: boolean): string | null {
  if (busy) return "작업 중";
  if (kind === "backup") {
    const environment = (instance.environment ?? {}) as EnvironmentShape;
    if (environment.mode !== "isolated" || (environment.shares?.length ?? 0) > 0) return "공유 환경";
  }
  return null;
}

/** The ticked rows that the change may touch, in list order. */
export function chosenRows(instances: readonly Instance[], ticked: ReadonlySet<string>, allowed: (i: Instance) => boolean): Instance[] {
  return instances.filter((i) => ticked.has(i.id) && allowed(i));
}

/** How a Java path reads in the review. */
export function javaPathLabel(path: string, runtimes: readonly JavaRuntime[]): string {
  if (path === "") return "자동 선택";
  const index = runtimes.findIndex((r) => r.path === path);
  return index >= 0 ? javaChoiceLabel(runtimes[index], index) : "직접 지정";
}

export function reviewLine(instance: Instance, change: BatchChange, runtimes: readonly JavaRuntime[]): string {
  if (change.kind === "backup") return "분리 환경 백업 생성";
  if (change.kind === "ram") return `${String(instance.memory_mb ?? "")} → ${change.mb} MiB`;
  return `${javaPathLabel(String(instance.java_path ?? ""), runtimes)} → ${javaPathLabel(change.path, runtimes)}`;
}

// Launch presets.

export interface PresetOptions {
  memory_mb: number;
  java_path: string;
  jvm_args: string[];
  width: number;
  height: number;
  fullscreen: boolean;
}

export interface Preset {
  id: string;
  name: string;
  options: PresetOptions;
}

interface DisplayShape {
  width?: number;
  height?: number;
  fullscreen?: boolean;
}

export function presetOptionsOf(instance: Instance): PresetOptions {
  const display = (instance.display ?? {}) as DisplayShape;
  return {
    memory_mb: Number(instance.memory_mb ?? 0),
    java_path: String(instance.java_path ?? ""),
    jvm_args: Array.isArray(instance.jvm_args) ? (instance.jvm_args as string[]) : [],
    width: display.width ?? 1280,
    height: display.height ?? 720,
    fullscreen: display.fullscreen ?? false,
  };
}

export const displaySummary = (o: PresetOptions) => `${o.width}×${o.height} · ${o.fullscreen ? "전체 화면" : "창 모드"}`;

/** The JVM text's lines, trimmed, without empty ones. */
export const splitJvmText = (text: string) =>
  text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== "");

export const duplicateName = (name: string) => `${name.slice(0, 75)} 복사본`;

/** Whether the edited preset differs from the saved one (a new one always does). */
export function presetDirty(edited: Preset, saved: Preset | null, jvmText: string): boolean {
  if (!saved || edited.id === "") return true;
  return JSON.stringify(edited) !== JSON.stringify(saved) || jvmText !== saved.options.jvm_args.join("\n");
}

export function applyLines(current: PresetOptions, preset: PresetOptions): string[] {
  const args = (list: string[]) => (list.length > 0 ? list.join(" ") : "없음");
  const java = (path: string) => path || "자동 선택";
  return [
    `RAM: ${current.memory_mb} → ${preset.memory_mb} MiB`,
    `화면: ${displaySummary(current)} → ${displaySummary(preset)}`,
    `Java: ${java(current.java_path)} → ${java(preset.java_path)}`,
    `JVM 인수: ${args(current.jvm_args)} → ${args(preset.jvm_args)}`,
  ];
}

// The play record.

export interface PlaytimeSummary {
  total_seconds: number;
  session_count: number;
  interrupted: number;
  instances: { id: string; name: string; seconds: number; sessions: number; last_played: string | number | null }[];
  recent: { name: string; seconds: number; state: string; started: string | number | null }[];
}

/** The meter width of one instance: its share of the total, in whole percent. */
export const shareOfTotal = (seconds: number, total: number) => (total > 0 ? Math.round((seconds / total) * 100) : 0);

export function playStateWord(state: string): string {
  if (state === "running") return "실행 중";
  if (state === "finished") return "종료 확인";
  return "확인한 시간만";
}
