// The servers screens' vocabulary: the records the back end gives, the state words and the
// rules of the create form.
import type { AppSnapshot, Job } from "../foundation/types";
import { activeJobStatuses } from "../foundation/types";

export interface LocalServer {
  id: string;
  name: string;
  version: string;
  software?: string;
  software_version?: string | null;
  bind_ip: string;
  port: number;
  memory_mb: number;
  max_players: number;
  offline_mode: boolean;
}

export interface LanAddress {
  name: string;
  ip: string;
}

export interface ServerBuild {
  id: string;
  bytes: number;
}

export interface ServerInput {
  software: string;
  software_version: string | null;
  name: string;
  version: string;
  bind_ip: string;
  port: number;
  memory_mb: number;
  max_players: number;
  offline_mode: boolean;
  offline_accepted: boolean;
  eula_accepted: boolean;
}

export interface Gameplay {
  motd: string;
  gamemode: string;
  difficulty: string;
  pvp: boolean;
  whitelist: boolean;
  allow_flight: boolean;
  view_distance: number;
  simulation_distance: number;
  spawn_protection: number;
}

export interface ServerSettings {
  server: LocalServer;
  gameplay: Gameplay;
  revision: string;
  /** The file's own text of a flag written otherwise than true or false, by its gameplay member. */
  flag_texts?: Partial<Record<"pvp" | "whitelist" | "allow_flight", string>>;
}

export const serverStateLabels: Record<string, string> = {
  queued: "대기 중",
  installing: "파일 준비 중",
  starting: "월드 준비 중",
  running: "접속 가능",
  stopping: "월드 저장 중",
  stopped: "꺼짐",
  failed: "확인 필요",
};

export function serverState(snapshot: AppSnapshot, id: string): string {
  return snapshot.server_states?.[id] ?? "stopped";
}

export function serverStateLabel(state: string): string {
  return serverStateLabels[state] ?? serverStateLabels.failed;
}

export function serverRecords(snapshot: AppSnapshot): LocalServer[] {
  return snapshot.servers as unknown as LocalServer[];
}

/** The chosen server, else the first one. */
export function shownServer(servers: LocalServer[], chosen: string): LocalServer | undefined {
  return servers.find((s) => s.id === chosen) ?? servers[0];
}

function newestServerJob(jobs: Job[], serverId: string): Job | undefined {
  return jobs
    .filter((j) => j.instance_id === `server:${serverId}`)
    .sort((a, b) => (a.created_at < b.created_at ? 1 : a.created_at > b.created_at ? -1 : 0))[0];
}

/** The newest install job of a server while it is under way. */
export function serverInstallJob(jobs: Job[], serverId: string): Job | undefined {
  const newest = newestServerJob(jobs, serverId);
  return newest && activeJobStatuses.includes(newest.status) ? newest : undefined;
}

/** Why a server in "failed" ended: the sentence of its newest job (a crash with its exit code,
 * a start that failed), "" in any other state. */
export function serverFailureSentence(jobs: Job[], serverId: string, state: string): string {
  if (state !== "failed") return "";
  const newest = newestServerJob(jobs, serverId);
  return newest?.status === "failed" ? newest.message : "";
}

/** A start that is still preparing (queued, fetching or downloading) can be called off; once the
 * process is up the server is stopped, not cancelled. */
export function serverJobCancellable(job: Job): boolean {
  return job.status !== "cancelling" && job.phase !== "server_starting";
}

export const serverKinds: readonly { value: string; label: string }[] = [
  { value: "vanilla", label: "Vanilla · 기본 서버" },
  { value: "paper", label: "Paper · 플러그인 서버" },
  { value: "purpur", label: "Purpur · Paper 기반 서버" },
  { value: "fabric", label: "Fabric · 모드 서버" },
  { value: "forge", label: "Forge · 모드 서버" },
  { value: "neoforge", label: "NeoForge · 모드 서버" },
  { value: "custom", label: "사용자 JAR · 독립 실행형 서버" },
];

export type BuildKind = "paper" | "purpur" | "fabric" | "forge" | "neoforge";

export function isBuildKind(kind: string): kind is BuildKind {
  return ["paper", "purpur", "fabric", "forge", "neoforge"].includes(kind);
}

export const buildPickerLabels: Record<BuildKind, string> = {
  paper: "Paper 안정 빌드",
  purpur: "Purpur 공식 빌드",
  fabric: "Fabric Loader 버전",
  forge: "Forge 버전",
  neoforge: "NeoForge 버전",
};

const loaderHelp = "시작할 때 공식 설치 JAR의 SHA-1을 확인한 뒤 서버 로더를 설치합니다. 모드는 별도로 추가하세요. 설치 중 취소는 현재 처리가 끝난 뒤 적용됩니다.";
const pluginNote = " Fabric/Forge 모드를 실행하는 서버는 아닙니다.";

export const buildPickerHelp: Record<BuildKind, string> = {
  paper: "선택한 공식 빌드를 고정하며, 서버 시작 시 SHA-256으로 확인합니다." + pluginNote,
  purpur: "선택한 공식 빌드를 고정하며, 서버 시작 시 공식 MD5 체크섬과 크기를 확인합니다." + pluginNote,
  fabric: "서버용 Fabric Loader와 라이브러리의 공식 체크섬을 확인합니다. Fabric API와 서버 모드는 별도로 추가하세요.",
  forge: loaderHelp,
  neoforge: loaderHelp,
};

export function buildOptionLabel(kind: BuildKind, build: ServerBuild): string {
  const prefix = kind === "paper" || kind === "purpur" ? "빌드 " : "Loader ";
  const size = build.bytes > 0 ? ` · ${(build.bytes / 1_048_576).toFixed(1)} MiB` : " · 용량은 시작 시 확인";
  return prefix + build.id + size;
}

export function addressLabel(address: LanAddress): string {
  return address.ip === "127.0.0.1" ? address.name : `${address.ip} · ${address.name}`;
}

export interface CreateDraft {
  name: string;
  software: string;
  version: string;
  build: string;
  bind_ip: string;
  port: number;
  memory_mb: number;
  max_players: number;
  offline_mode: boolean;
  offline_accepted: boolean;
  eula_accepted: boolean;
}

export const initialCreateDraft: CreateDraft = {
  name: "친구들과의 LAN 월드",
  software: "vanilla",
  version: "1.21.1",
  build: "",
  bind_ip: "127.0.0.1",
  port: 25565,
  memory_mb: 2048,
  max_players: 8,
  offline_mode: false,
  offline_accepted: false,
  eula_accepted: false,
};

/** Dirty when a field the user sets differs; the offline consent and the chosen build do not count. */
export function createDraftDirty(draft: CreateDraft): boolean {
  const keys = ["name", "version", "software", "bind_ip", "port", "memory_mb", "max_players", "offline_mode", "eula_accepted"] as const;
  return keys.some((key) => draft[key] !== initialCreateDraft[key]);
}

/** Why the create button stays disabled, or "" when the draft may be submitted. */
export function createRefusal(draft: CreateDraft): string {
  if (!draft.eula_accepted) return "eula";
  if (draft.offline_mode && !draft.offline_accepted) return "offline";
  if (draft.software !== "vanilla" && draft.build === "") return "build";
  return "";
}

export function serverInput(draft: CreateDraft): ServerInput {
  return {
    software: draft.software,
    software_version: draft.software === "vanilla" ? null : draft.build,
    name: draft.name,
    version: draft.version,
    bind_ip: draft.bind_ip,
    port: draft.port,
    memory_mb: draft.memory_mb,
    max_players: draft.max_players,
    offline_mode: draft.offline_mode,
    offline_accepted: draft.offline_accepted,
    eula_accepted: draft.eula_accepted,
  };
}

export function softwareText(server: LocalServer): string {
  const build = server.software_version ?? "";
  const prefix: Record<string, string> = {
    paper: "Paper 빌드 ",
    purpur: "Purpur 빌드 ",
    fabric: "Fabric Loader ",
    forge: "Forge ",
    neoforge: "NeoForge ",
  };
  const kind = server.software ?? "vanilla";
  const text = kind in prefix ? prefix[kind] + build : kind === "custom" ? "사용자 JAR" : "Vanilla";
  return `${text} · ${server.version}`;
}

/** Console follows the end while the user is within 40 px of it. */
export function nearEnd(element: { scrollHeight: number; clientHeight: number; scrollTop: number }): boolean {
  return element.scrollHeight - element.clientHeight - element.scrollTop < 40;
}
