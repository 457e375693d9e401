// 브이앵커: a launch baseline kept on this device (a settings summary and the fingerprints of
// the enabled mod files) and its comparison with the instance as it stands now.
import { invokeCommand } from "../foundation/bridge";
import { loaderLabel } from "../foundation/format";
import type { AppSnapshot } from "../foundation/types";
import type { InstanceRecord } from "./library";
import { compareMods, type ModMatchSnapshot } from "../mods/modMatch";

export interface LaunchAnchorPoint {
  /** Milliseconds since the epoch when the instance was read. */
  at: number;
  version: string;
  loader: string;
  loader_version: string;
  ram: number;
  autoJava: boolean;
  width: number;
  height: number;
  fullscreen: boolean;
  /** [fingerprint, file name] of the enabled mod files, in the snapshot's order. */
  active: [string, string][];
}

export interface AnchorReading {
  point: LaunchAnchorPoint;
  scan: ModMatchSnapshot;
}

export const anchorKeyPrefix = "varuno.anchor.v1.";
const storedLimit = 190_000;
const activeLimit = 1_024;
const latestTime = 8_640_000_000_000_000;
const versionPattern = /^[A-Za-z0-9_.+-]{1,96}$/;
const fingerprintPattern = /^[A-Za-z0-9_-]{16}$/;
const modLoaders = ["forge", "fabric", "neoforge"];

export const hiddenName = "이름 숨김";
export const readingFailure =
  "확인할 수 없습니다. 가져온 버전은 지원하지 않아요. 로더 버전과 모드 폴더를 확인하고 설치가 끝난 뒤 다시 시도하세요.";

/** A file name as it may be kept and shown; anything that could carry a secret is hidden. */
export function safeModName(name: string): string {
  const shaped = /^[A-Za-z0-9_.+ ()[\]-]{1,120}\.jar$/i.test(name);
  const secretWord = /token|password|secret|bearer/i.test(name);
  const longRun = /[A-Za-z0-9_-]{48}/.test(name);
  return shaped && !secretWord && !longRun ? name : hiddenName;
}

const isCount = (v: unknown): v is number => Number.isSafeInteger(v) && (v as number) >= 0;

export function isValidLaunchPoint(value: unknown): value is LaunchAnchorPoint {
  if (typeof value !== "object" || value === null) return false;
  const p = value as Record<string, unknown>;
  if (!Number.isSafeInteger(p.at) || (p.at as number) <= 0 || (p.at as number) >= latestTime) return false;
  if (typeof p.version !== "string" || !versionPattern.test(p.version)) return false;
  if (!isCount(p.ram) || !isCount(p.width) || !isCount(p.height)) return false;
  if (typeof p.autoJava !== "boolean" || typeof p.fullscreen !== "boolean") return false;
  if (!Array.isArray(p.active) || p.active.length > activeLimit) return false;
  if (p.loader === "vanilla") {
    if (p.active.length > 0 || p.loader_version !== "") return false;
  } else if (
    typeof p.loader !== "string" ||
    !modLoaders.includes(p.loader) ||
    typeof p.loader_version !== "string" ||
    !versionPattern.test(p.loader_version)
  ) {
    return false;
  }
  return p.active.every(
    (pair) =>
      Array.isArray(pair) &&
      pair.length === 2 &&
      typeof pair[0] === "string" &&
      fingerprintPattern.test(pair[0]) &&
      typeof pair[1] === "string" &&
      safeModName(pair[1]) === pair[1],
  );
}

export type StoredAnchor = { kind: "none" } | { kind: "unreadable" } | { kind: "point"; point: LaunchAnchorPoint };

export function readStoredAnchor(id: string): StoredAnchor {
  let text: string | null;
  try {
    text = window.localStorage.getItem(anchorKeyPrefix + id);
  } catch {
    return { kind: "unreadable" };
  }
  if (text === null) return { kind: "none" };
  if (text.length > storedLimit) return { kind: "unreadable" };
  try {
    const point: unknown = JSON.parse(text);
    return isValidLaunchPoint(point) ? { kind: "point", point } : { kind: "unreadable" };
  } catch {
    return { kind: "unreadable" };
  }
}

/** Stores or (with null) removes the baseline; false when the storage refused. */
export function writeStoredAnchor(id: string, point: LaunchAnchorPoint | null): boolean {
  try {
    if (point === null) window.localStorage.removeItem(anchorKeyPrefix + id);
    else window.localStorage.setItem(anchorKeyPrefix + id, JSON.stringify(point));
    return true;
  } catch {
    return false;
  }
}

function findInstance(snapshot: AppSnapshot, id: string): InstanceRecord | undefined {
  return (snapshot.instances as InstanceRecord[]).find((i) => i.id === id);
}

function pointOf(instance: InstanceRecord, scan: ModMatchSnapshot): LaunchAnchorPoint {
  return {
    at: Date.now(),
    version: instance.version,
    loader: instance.loader,
    loader_version: instance.loader_version ?? "",
    ram: instance.memory_mb,
    autoJava: !instance.java_path,
    width: instance.display?.width ?? 0,
    height: instance.display?.height ?? 0,
    fullscreen: instance.display?.fullscreen ?? false,
    active: scan.files.filter((f) => f.enabled).map((f) => [f.fingerprint, safeModName(f.name)]),
  };
}

/**
 * Reads the instance as it stands now. The settings are read on both sides of the file scan and
 * refused when the instance changed in between, so a reading never mixes two revisions. Any
 * refusal throws; the panel shows one fixed sentence for all of them.
 */
export async function readCurrentAnchor(id: string): Promise<AnchorReading> {
  const first = findInstance(await invokeCommand<AppSnapshot>("snapshot"), id);
  if (!first || first.imported_version) throw new Error(readingFailure);
  let instance = first;
  let scan: ModMatchSnapshot = { version: first.version, loader: "vanilla", loader_version: "", files: [] };
  if (first.loader !== "vanilla") {
    if (!first.loader_version) throw new Error(readingFailure);
    scan = await invokeCommand<ModMatchSnapshot>("mod_match_snapshot", { id });
    const second = findInstance(await invokeCommand<AppSnapshot>("snapshot"), id);
    if (!second || second.updated_at !== first.updated_at) throw new Error(readingFailure);
    instance = second;
  }
  const point = pointOf(instance, scan);
  const sameGame = scan.version === point.version && scan.loader === point.loader && scan.loader_version === point.loader_version;
  if (!isValidLaunchPoint(point) || !sameGame) throw new Error(readingFailure);
  return { point, scan };
}

export function anchorTime(at: number): string {
  return new Intl.DateTimeFormat("ko-KR", { dateStyle: "medium", timeStyle: "short" }).format(at);
}

const isVanilla = (p: LaunchAnchorPoint) => p.loader === "vanilla";

/** The line that sums up a reading when no baseline is stored. */
export function readingSummary(p: LaunchAnchorPoint): string {
  const base = `${p.version} · ${loaderLabel(p.loader)} ${p.loader_version} · ${p.ram} MiB`;
  return isVanilla(p) ? base : `${base} · 활성 모드 ${p.active.length}개`;
}

export function summaryRows(p: LaunchAnchorPoint): [string, string][] {
  const size = p.width > 0 && p.height > 0 ? `${p.width} × ${p.height}` : "기본";
  return [
    ["게임", p.version],
    ["로더", isVanilla(p) ? "바닐라" : `${loaderLabel(p.loader)} ${p.loader_version}`],
    ["메모리", `${p.ram} MiB`],
    ["Java 선택", p.autoJava ? "자동" : "직접 지정"],
    ["게임 창", `${size}${p.fullscreen ? " · 전체 화면" : " · 창 모드"}`],
  ];
}

export interface AnchorDiff {
  /** [setting, baseline, now] of the rows that differ. */
  rows: [string, string, string][];
  /** Null when a side is vanilla and files were not compared. */
  groups: { title: string; names: string[] }[] | null;
}

export function anchorDiff(baseline: LaunchAnchorPoint, current: AnchorReading): AnchorDiff {
  const before = summaryRows(baseline);
  const now = summaryRows(current.point);
  const rows = before
    .map(([label, text], i): [string, string, string] => [label, text, now[i][1]])
    .filter(([, a, b]) => a !== b);
  if (isVanilla(baseline) || isVanilla(current.point)) return { rows, groups: null };
  const hashes = baseline.active.map(([fingerprint]) => fingerprint);
  const result = compareMods(current.scan, {
    version: baseline.version,
    loader: baseline.loader,
    loader_version: baseline.loader_version,
    hashes,
  });
  const missingName = (fingerprint: string) => {
    const named = baseline.active.filter(([f]) => f === fingerprint);
    return named.length > 1 ? `같은 파일 여러 개 · ${fingerprint.slice(0, 8)}` : named[0][1];
  };
  const groups = [
    { title: "새로 켜진 파일", names: result.extra.map((f) => safeModName(f.name)) },
    { title: "지금은 꺼진 파일", names: result.disabled.map((f) => safeModName(f.name.replace(/\.disabled$/i, ""))) },
    { title: "사라진 지문", names: result.missing.map(missingName) },
  ].filter((g) => g.names.length > 0);
  return { rows, groups };
}
