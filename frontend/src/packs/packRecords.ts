// The records of the modpack screens and the rules they share: the status words, what a
// comparison allows (binding or a sync plan), the repair selection and the export form's rules.

import { loaderLabel } from "../foundation/format";

/** A settings file: a source's carries its `sha256`, a comparison's or a plan's its `status`. */
export interface PackSettingsFile {
  path: string;
  bytes: number;
  sha256?: string;
  status?: string | null;
}

export interface PackOrigin {
  project_id: string;
  version_id: string;
  number: string;
  published: string;
}

export interface PackSource {
  id: string;
  file_name: string;
  name: string;
  pack_version: string;
  dependencies: Record<string, string>;
  required: string[];
  optional: string[];
  skipped: string[];
  configuration: PackSettingsFile[];
  origin?: PackOrigin | null;
}

export interface ComparisonItem {
  path: string;
  status: string;
  local_file: string | null;
  bytes: number;
}

export interface PackComparison {
  id: string;
  instance_id: string;
  source_id: string;
  name: string;
  pack_version: string;
  environment_matches: boolean;
  items: ComparisonItem[];
  extra: { file_name: string; title: string; enabled: boolean; bytes: number }[];
  download_bytes: number;
  warnings: string[];
  configuration: PackSettingsFile[];
}

export interface PackLink {
  auto_check: boolean;
  configuration: { path: string; sha256: string }[];
  origin: PackOrigin;
  name: string;
  dependencies: Record<string, string>;
  selected_optional: string[];
  files: { path: string; bytes: number; sha1: string; sha512: string }[];
  linked_at: string;
}

/** A release of the linked project, as the check names its candidate. */
export interface PackRelease {
  id: string;
  number: string;
  channel: string;
  published: string;
  changelog: string;
  bytes: number;
}

export interface TrackCheck {
  link: PackLink;
  available: boolean;
  candidate: PackRelease | null;
  changed_files: number;
  checked_at: string;
}

export interface RepairFile {
  name: string;
  status: string;
  bytes: number;
  /** None for a missing file. */
  local_sha512: string | null;
  expected_sha512: string;
}

export interface ExportPlan {
  id: string;
  name: string;
  pack_version: string;
  minecraft: string;
  loader: string;
  loader_version: string;
  files: { title: string; version: string; file_name: string; bytes: number }[];
  omitted: string[];
  warnings: string[];
}

const comparisonLabels: Record<string, string> = {
  matched: "내용 일치",
  renamed: "내용 일치·이름 다름",
  missing: "누락",
  different: "내용 다름",
  disabled: "일치 파일 꺼짐",
};

const repairLabels: Record<string, string> = {
  matched: "일치",
  missing: "누락",
  damaged: "내용 변경 또는 손상",
  renamed: "같은 파일이 다른 이름으로 설치됨",
  disabled: "꺼진 파일 보존",
  pinned: "고정한 모드 보존",
};

const settingsLabels: Record<string, string> = { add: "추가", replace: "교체", unchanged: "내용 일치" };

export const comparisonLabel = (status: string) => comparisonLabels[status] ?? "확인 필요";
export const repairLabel = (status: string) => repairLabels[status] ?? "확인 필요";
export const settingsLabel = (status?: string | null) => (status ? (settingsLabels[status] ?? "포함") : "포함");

/** A pack path as the user knows it: without its leading "mods/". */
export const shownPath = (path: string) => (path.startsWith("mods/") ? path.slice(5) : path);

/** Whether the chosen files leave anything to compare or plan. */
export function hasSelection(source: Pick<PackSource, "required">, optional: readonly string[]): boolean {
  return source.required.length > 0 || optional.length > 0;
}

export interface ComparisonVerdict {
  missing: number;
  different: number;
  disabled: number;
  /** A switched-off or differently named match the user must look at first. */
  handCheck: boolean;
  /** Every file and setting as the pack has it. */
  allMatch: boolean;
  /** A catalog pack that matches fully may become the tracking baseline. */
  bindable: boolean;
  /** Whether the sync button is shown at all. */
  offersSync: boolean;
  /** Whether a shown sync button may be pressed (besides working and blocked). */
  syncAllowed: boolean;
}

export function comparisonVerdict(source: Pick<PackSource, "origin">, comparison: PackComparison): ComparisonVerdict {
  const count = (status: string) => comparison.items.filter((i) => i.status === status).length;
  const handCheck = comparison.items.some((i) => i.status === "disabled" || i.status === "renamed");
  const allMatch = comparison.items.every((i) => i.status === "matched") && comparison.configuration.every((c) => c.status === "unchanged");
  const fromCatalog = !!source.origin;
  return {
    missing: count("missing"),
    different: count("different"),
    disabled: count("disabled"),
    handCheck,
    allMatch,
    bindable: fromCatalog && comparison.environment_matches && allMatch,
    offersSync: !(fromCatalog && allMatch),
    syncAllowed: comparison.environment_matches && !handCheck,
  };
}

/** The optional paths chosen at linking that the new release still offers, in its order. */
export function carriedOptional(source: Pick<PackSource, "optional">, link: Pick<PackLink, "selected_optional"> | null): string[] {
  const chosen = new Set(link?.selected_optional ?? []);
  return source.optional.filter((p) => chosen.has(p));
}

/** Missing and damaged files can be repaired; the missing ones start ticked. */
export const repairable = (file: RepairFile) => file.status === "missing" || file.status === "damaged";
export const startTicked = (files: readonly RepairFile[]) => new Set(files.filter((f) => f.status === "missing").map((f) => f.name));

/** What `plan_pack_repair` receives for the ticked files, in the inspection's order. */
export function repairChoices(files: readonly RepairFile[], ticked: ReadonlySet<string>) {
  return files
    .filter((f) => repairable(f) && ticked.has(f.name))
    .map((f) => ({ name: f.name, local_sha512: f.local_sha512, expected_sha512: f.expected_sha512 }));
}

export const exportNameLimit = 80;
export const exportVersionLimit = 40;

/** The export form's own rules; the first broken one as its sentence, else "". */
export function exportFormError(name: string, version: string): string {
  if (name.trim() === "") return "모드팩 이름을 입력해 주세요.";
  if (name.length > exportNameLimit) return `모드팩 이름은 ${exportNameLimit}자 이하로 입력해 주세요.`;
  if (version === "") return "모드팩 버전을 입력해 주세요.";
  if (version.length > exportVersionLimit) return `모드팩 버전은 ${exportVersionLimit}자 이하로 입력해 주세요.`;
  if (!/^[A-Za-z0-9._+-]+$/.test(version)) return "모드팩 버전은 영문자·숫자와 . _ + - 만 사용할 수 있습니다.";
  return "";
}

/** The reload key of the tracked panel: the comparison counter and the instance's mod jobs. */
export function trackedReloadKey(counter: number, jobs: readonly { id: string; status: string; instance_id?: string | null }[], instanceId: string) {
  const marks = jobs.filter((j) => j.instance_id === `mods:${instanceId}`).map((j) => `${j.id}:${j.status}`);
  return `${counter}:${marks.join(",")}`;
}

/** A check time as Korean local date and time; the text itself when it does not read as one. */
export function checkedAtText(text: string): string {
  const at = new Date(text);
  return Number.isNaN(at.getTime()) ? text : at.toLocaleString("ko-KR");
}

/** A pack's dependency keys as the game's and the loaders' names. */
const dependencyNames: Record<string, string> = {
  minecraft: "Minecraft",
  "fabric-loader": loaderLabel("fabric"),
  "quilt-loader": loaderLabel("quilt"),
  forge: loaderLabel("forge"),
  neoforge: loaderLabel("neoforge"),
};

/** "Minecraft 1.20.1 · Fabric 0.16.9": the game first, then the loaders, an unknown key as written. */
export function packDependencyLine(dependencies: Record<string, string>): string {
  const entries = Object.entries(dependencies).sort(([a], [b]) => Number(b === "minecraft") - Number(a === "minecraft"));
  return entries.map(([key, version]) => `${dependencyNames[key] ?? key} ${version}`).join(" · ");
}
