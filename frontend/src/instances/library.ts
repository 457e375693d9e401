// The instance library's rules: the instance record as the page reads it, the selected
// instance, the sort orders and the search, the state words and the busy rule.
import { loaderLabel } from "../foundation/format";
import {
  activeJobStatuses,
  type AppSnapshot,
  type Environment,
  type Instance,
  type InstanceDisplay,
  type InstanceRecord,
  type Job,
} from "../foundation/types";

export type { Environment, InstanceDisplay, InstanceRecord };

export function instanceRecords(snapshot: AppSnapshot): InstanceRecord[] {
  return snapshot.instances as InstanceRecord[];
}

export const environmentModeLabels: Record<string, string> = {
  isolated: "분리 환경",
  integrated: "통합 환경 (.minecraft)",
  shared: "다른 인스턴스와 전체 공유",
};

export function environmentWord(instance: InstanceRecord): string {
  return environmentModeLabels[instance.environment?.mode ?? "isolated"] ?? environmentModeLabels.isolated;
}

// ---- selection -------------------------------------------------------------------------

export const selectedInstanceKey = "varuno.selected-instance";

export function readSelectedId(): string {
  try {
    return window.localStorage.getItem(selectedInstanceKey) ?? "";
  } catch {
    return "";
  }
}

export function storeSelectedId(id: string): void {
  if (!id) return;
  try {
    window.localStorage.setItem(selectedInstanceKey, id);
  } catch {
    // The selection still holds for this run.
  }
}

/** The stored instance, or the first one when it is gone. */
export function selectedInstance<T extends Instance>(instances: T[], id: string): T | undefined {
  return instances.find((i) => i.id === id) ?? instances[0];
}

// ---- state and busy --------------------------------------------------------------------

export function isRunning(snapshot: AppSnapshot, id: string): boolean {
  return snapshot.running.includes(id);
}

function active(job: Job): boolean {
  return activeJobStatuses.includes(job.status);
}

/** Its own job, or any mod or resource job (they hold every instance's work). */
export function workActive(jobs: Job[], id: string): boolean {
  return jobs.some(
    (j) => active(j) && (j.instance_id === id || j.instance_id.startsWith("mods:") || j.instance_id.startsWith("resources:")),
  );
}

export function instanceBusy(snapshot: AppSnapshot, id: string): boolean {
  return isRunning(snapshot, id) || workActive(snapshot.jobs, id);
}

export function stateWord(snapshot: AppSnapshot, id: string): string {
  if (isRunning(snapshot, id)) return "실행 중";
  if (snapshot.jobs.some((j) => active(j) && j.instance_id === id)) return "설치 중";
  return "대기";
}

export function favoriteIds(snapshot: AppSnapshot): Set<string> {
  return new Set(snapshot.favorite_instance_ids ?? []);
}

// ---- play time and order ---------------------------------------------------------------

export interface PlayEntry {
  seconds: number;
  date: Date | null;
}

interface PlaytimeShape {
  total_seconds?: number;
  session_count?: number;
  instances?: { id?: unknown; seconds?: unknown; last_played?: unknown }[];
}

export function playtimeOf(snapshot: AppSnapshot): PlaytimeShape {
  const p = snapshot.playtime;
  return p && typeof p === "object" ? (p as PlaytimeShape) : {};
}

export function playEntries(snapshot: AppSnapshot): Map<string, PlayEntry> {
  const entries = new Map<string, PlayEntry>();
  for (const e of playtimeOf(snapshot).instances ?? []) {
    if (typeof e?.id !== "string") continue;
    const parsed = typeof e.last_played === "string" && e.last_played ? new Date(e.last_played) : null;
    entries.set(e.id, {
      seconds: typeof e.seconds === "number" ? e.seconds : 0,
      date: parsed && !Number.isNaN(parsed.getTime()) ? parsed : null,
    });
  }
  return entries;
}

export type LibraryOrder = "original" | "recent" | "time" | "name";

export const libraryOrders: readonly { word: LibraryOrder; label: string }[] = [
  { word: "original", label: "기본 순서" },
  { word: "recent", label: "최근 플레이순" },
  { word: "time", label: "플레이 시간 긴 순" },
  { word: "name", label: "이름 오름차순" },
];

export const libraryOrderKey = "varuno.library-order";

export function readLibraryOrder(): LibraryOrder {
  try {
    const stored = window.localStorage.getItem(libraryOrderKey);
    return libraryOrders.find((o) => o.word === stored)?.word ?? "original";
  } catch {
    return "original";
  }
}

export function storeLibraryOrder(order: LibraryOrder): void {
  try {
    window.localStorage.setItem(libraryOrderKey, order);
  } catch {
    // Ignored: the order applies for this run.
  }
}

const nameCollator = new Intl.Collator("ko", { numeric: true, sensitivity: "base" });

/** Instances with a parsed date, newest first (stable). */
export function playedInstances<T extends Instance>(instances: T[], entries: Map<string, PlayEntry>): T[] {
  const time = (i: T) => entries.get(i.id)?.date?.getTime();
  return instances.filter((i) => time(i) !== undefined).sort((a, b) => time(b)! - time(a)!);
}

export function orderInstances<T extends Instance>(instances: T[], entries: Map<string, PlayEntry>, order: LibraryOrder): T[] {
  switch (order) {
    case "recent": {
      const played = playedInstances(instances, entries);
      const first = new Set(played);
      return [...played, ...instances.filter((i) => !first.has(i))];
    }
    case "name":
      return [...instances].sort((a, b) => nameCollator.compare(a.name, b.name));
    case "time": {
      const seconds = (i: T) => entries.get(i.id)?.seconds ?? -1;
      return [...instances].sort((a, b) => seconds(b) - seconds(a));
    }
    default:
      return [...instances];
  }
}

export function searchTerms(text: string): string[] {
  return text.trim().toLowerCase().split(/\s+/).filter(Boolean);
}

export function matchesSearch(instance: InstanceRecord, terms: string[]): boolean {
  const text = [instance.name, instance.version, loaderLabel(instance.loader)].join(" ").toLowerCase();
  return terms.every((t) => text.includes(t));
}

export function filterInstances(
  instances: InstanceRecord[],
  { terms, favoritesOnly, favorites }: { terms: string[]; favoritesOnly: boolean; favorites: Set<string> },
): InstanceRecord[] {
  return instances.filter((i) => (!favoritesOnly || favorites.has(i.id)) && matchesSearch(i, terms));
}

export function recentText(date: Date | null): string {
  if (!date) return "최근 기록 없음";
  const pad = (n: number) => String(n).padStart(2, "0");
  return `최근 ${date.getFullYear()}.${pad(date.getMonth() + 1)}.${pad(date.getDate())}`;
}

/** MiB as GiB with at most two decimals: 3000 reads 2.93, 2048 reads 2. */
export function gibNumber(mb: number): string {
  return String(Number((mb / 1024).toFixed(2)));
}

export function memoryGiB(mb: number): string {
  return `${gibNumber(mb)} GiB`;
}

