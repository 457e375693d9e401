// The instance editor's rules: the version list and its kinds, the environment's readiness,
// the draft and its unsaved changes, and the input sent to create_instance / update_instance.
import { errorText } from "../foundation/bridge";
import type { Preferences, VersionEntry } from "../foundation/types";
import type { Environment, InstanceDisplay, InstanceRecord } from "./library";

export type { VersionEntry };

/** The line of a read the official host leaves unanswered, as a job's waiting line reads. */
export const hostWaitingLine = "서버 응답을 기다리는 중입니다";
/** How long a read goes unanswered before it says so, as a job's metadata request does. */
export const hostWaitingAfterMs = 5000;

export const offlineVersionsLine = "공식 서버에 연결할 수 없어 이 PC에 설치된 버전만 표시합니다 (오프라인 목록).";

export type VersionKind = "release" | "snapshot" | "april" | "legacy" | "custom";

export const versionKinds: readonly { kind: VersionKind; label: string }[] = [
  { kind: "release", label: "정식 버전" },
  { kind: "snapshot", label: "스냅샷" },
  { kind: "april", label: "만우절" },
  { kind: "legacy", label: "구버전" },
  { kind: "custom", label: "사용자 지정" },
];

const aprilIds = new Set([
  "15w14a", "1.RV-Pre1", "3D Shareware v1.34", "20w14infinite", "22w13oneblockatatime", "23w13a_or_b", "24w14potato",
  "25w14craftmine",
]);

export function versionKindOf(v: VersionEntry): VersionKind {
  if (v.type === "custom") return "custom";
  if (aprilIds.has(v.id) || (v.type === "snapshot" && /^\d{4}-04-01T/.test(v.releaseTime ?? ""))) return "april";
  if (v.type === "release") return "release";
  if (v.type === "snapshot") return "snapshot";
  return "legacy";
}

export function filterVersions(list: VersionEntry[], kind: VersionKind, search: string): VersionEntry[] {
  const text = search.toLowerCase();
  if (search.trim() === "") return list.filter((v) => versionKindOf(v) === kind);
  return list.filter((v) => `${v.id} ${v.label ?? ""}`.toLowerCase().includes(text));
}

export interface VersionListState {
  versions: VersionEntry[];
  error: string;
}

/** Custom versions first; what a failure of either read leaves. */
export function combineVersionLists(
  previous: VersionEntry[],
  official: PromiseSettledResult<unknown>,
  custom: PromiseSettledResult<unknown>,
): VersionListState {
  const customs = custom.status === "fulfilled" && Array.isArray(custom.value) ? (custom.value as VersionEntry[]) : [];
  let error = custom.status === "rejected" ? `가져온 버전 목록을 확인하지 못했습니다: ${errorText(custom.reason)}` : "";
  if (official.status === "rejected") return { versions: customs, error: errorText(official.reason) };
  const officials = Array.isArray(official.value) ? (official.value as VersionEntry[]) : [];
  if (custom.status === "fulfilled" && customs.length === 0 && officials.length === 0) {
    return { versions: previous, error: "버전 목록이 비어 있습니다." };
  }
  if (officials.some((v) => v.offline)) error = error ? `${offlineVersionsLine} ${error}` : offlineVersionsLine;
  return { versions: [...customs, ...officials], error };
}

// ---- environment -----------------------------------------------------------------------

export const defaultEnvironment = (): Environment => ({
  mode: "isolated",
  source_instance_id: null,
  shares: [],
  acknowledged: false,
});

export const sharedFolderLabels: readonly { folder: string; label: string }[] = [
  { folder: "mods", label: "모드" },
  { folder: "config", label: "모드 설정" },
  { folder: "resourcepacks", label: "리소스 팩" },
  { folder: "shaderpacks", label: "셰이더 팩" },
  { folder: "saves", label: "월드" },
  { folder: "screenshots", label: "스크린샷" },
];

/** Ready to go on; partial sharing needs a source and a folder besides the consent. */
export function environmentReady(env: Environment, partial: boolean): boolean {
  if (env.mode === "isolated" && !partial) return true;
  if (!env.acknowledged) return false;
  if (env.mode === "shared") return !!env.source_instance_id;
  if (env.mode === "isolated") {
    const source = env.shares[0]?.source_instance_id ?? "";
    return source !== "" && env.shares.length > 0;
  }
  return true;
}

// ---- draft -----------------------------------------------------------------------------

export interface Draft {
  name: string;
  version: string;
  loader: string;
  loaderVersion: string;
  javaPath: string;
  memory: number;
  jvmText: string;
  display: InstanceDisplay;
  environment: Environment;
}

export function blankDisplay(p: Preferences): InstanceDisplay {
  return { width: p.default_width, height: p.default_height, fullscreen: false, launch_behavior: null, notes: "" };
}

export function draftOf(instance: InstanceRecord | null, p: Preferences): Draft {
  if (!instance) {
    return {
      name: "",
      version: "",
      loader: "vanilla",
      loaderVersion: "",
      javaPath: "",
      memory: p.default_memory_mb,
      jvmText: "",
      display: blankDisplay(p),
      environment: defaultEnvironment(),
    };
  }
  return {
    name: instance.name,
    version: instance.version,
    loader: instance.loader,
    loaderVersion: instance.loader_version ?? "",
    javaPath: instance.java_path ?? "",
    memory: instance.memory_mb,
    jvmText: (instance.jvm_args ?? []).join("\n"),
    display: { ...blankDisplay(p), ...instance.display },
    environment: instance.environment ?? defaultEnvironment(),
  };
}

export function isDirty(draft: Draft, start: Draft): boolean {
  return (
    draft.name !== start.name ||
    draft.version !== start.version ||
    draft.loader !== start.loader ||
    draft.loaderVersion !== start.loaderVersion ||
    draft.javaPath !== start.javaPath ||
    draft.memory !== start.memory ||
    draft.jvmText !== start.jvmText ||
    JSON.stringify(draft.display) !== JSON.stringify(start.display) ||
    JSON.stringify(draft.environment) !== JSON.stringify(start.environment)
  );
}

export const missingFieldsText = "이름과 Minecraft 버전, 필요한 로더 버전을 선택해 주세요.";

/** The fixed refusal when a required choice is missing, else null. */
export function draftProblem(draft: Draft): string | null {
  if (draft.version === "" || draft.name.trim() === "" || (draft.loader !== "vanilla" && draft.loaderVersion === "")) {
    return missingFieldsText;
  }
  return null;
}

export function instanceInput(draft: Draft) {
  return {
    environment: draft.environment,
    loader: draft.loader,
    loader_version: draft.loader === "vanilla" ? null : draft.loaderVersion,
    name: draft.name,
    version: draft.version,
    java_path: draft.javaPath,
    memory_mb: draft.memory,
    jvm_args: draft.jvmText
      .split("\n")
      .map((line) => line.trim())
      .filter(Boolean),
    account_id: null,
    display: draft.display,
  };
}

// ---- loaders ---------------------------------------------------------------------------

export const loaderChoices: readonly { id: string; label: string }[] = [
  { id: "vanilla", label: "Vanilla" },
  { id: "fabric", label: "Fabric" },
  { id: "forge", label: "Forge" },
  { id: "neoforge", label: "NeoForge" },
  { id: "optifine", label: "OptiFine" },
];

export interface LoaderVersion {
  id: string;
  label: string;
  stable: boolean;
}

/** The automatic choice: the first stable entry, else the first. */
export function automaticLoaderVersion(list: LoaderVersion[]): string {
  return (list.find((v) => v.stable) ?? list[0])?.id ?? "";
}

/** The loader select's first entry; a list that could not be had says so, not that the game
 * version has no loader (the refresh button is the retry). */
export function loaderPlaceholder(state: { gameVersion: string; loading: boolean; failed: boolean; count: number }): string {
  if (state.gameVersion === "") return "Minecraft 버전을 먼저 선택하세요";
  if (state.loading) return "공식 버전을 확인하는 중…";
  if (state.count > 0) return "로더 버전을 선택하세요";
  return state.failed ? "로더 목록을 불러오지 못했습니다" : "이 게임 버전의 지원 로더가 없습니다";
}

// ---- next action -----------------------------------------------------------------------

export const nextActionKey = "varuno.instance-creation.next";

export const nextActions: readonly { word: string; label: string; modded: boolean }[] = [
  { word: "play", label: "게임 바로 실행", modded: false },
  { word: "mods", label: "모드 추가", modded: true },
  { word: "modpacks", label: "모드팩 설치", modded: true },
  { word: "resourcepacks", label: "리소스팩 추가", modded: false },
  { word: "shaderpacks", label: "셰이더 추가", modded: false },
  { word: "settings", label: "인스턴스 설정 열기", modded: false },
];

export function moddedLoader(loader: string): boolean {
  return loader === "fabric" || loader === "forge" || loader === "neoforge";
}
