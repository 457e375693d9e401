// 브이점프's search: the feature jumps, server entries and instance actions that match the
// typed terms, and the search aliases kept on this device.
import { inDesktopShell, isLinuxBuild } from "../foundation/bridge";
import type { Instance } from "../foundation/types";
import { lanHostingWindowsOnly } from "../friends/social";

export interface InstanceAction {
  word: string;
  label: string;
  words: string;
}

export const instanceActions: readonly InstanceAction[] = [
  { word: "settings", label: "설정", words: "버전 로더" },
  { word: "memory", label: "RAM 설정", words: "램 메모리 Memory MiB" },
  { word: "java", label: "Java 경로", words: "자바 실행 환경" },
  { word: "mods", label: "모드 관리", words: "모드팩 리소스팩 셰이더 업데이트 고정" },
  { word: "backup", label: "백업·복원", words: "월드 보호 되돌리기 복구" },
  { word: "diagnosis", label: "문제 진단", words: "오류 로그 충돌 해결" },
  { word: "atlas", label: "브이맵 · 월드 저장 지도", words: "브이맵 월드 센터 청크 저장지도 vmap map" },
  { word: "return", label: "귀환 나침반", words: "귀환나침반 F3+C 좌표 북마크 네더 거리 compass" },
  { word: "combinations", label: "브이조합 · 공통 버전 찾기", words: "브이조합 공통버전 조합 찾기 Modrinth" },
  { word: "anchor", label: "브이앵커 · 실행 기준점", words: "브이앵커 기준점 비교 실행기준점 anchor" },
];

export interface FeatureJump {
  id: string;
  name: string;
  description: string;
  words: string;
  /** The view the jump lands in. */
  view: "친구" | "설정" | "AI 도우미";
  /** Why this build cannot do it: the entry is shown, closed, with this sentence. */
  unavailable?: string;
}

const allJumps: readonly FeatureJump[] = [
  { id: "match", name: "브이매치", description: "친구와 모드 맞춰보기", words: "브이매치 모드 비교 대조 지문 v match", view: "친구" },
  { id: "party", name: "브이파티", description: "여러 친구 초대", words: "브이파티 단체 초대 같이하기 v party", view: "친구" },
  {
    id: "accent",
    name: "브이팔레트",
    description: "강조색 설정",
    words: "브이팔레트 테마 색상 컬러 hex accent v palette",
    view: "설정",
  },
  { id: "assistant", name: "브이", description: "로컬 AI 채팅", words: "도우미 local ai", view: "AI 도우미" },
];

// The helper chat and the friends jumps need the shell's back end; the Linux build has no helper.
// A party hosts a world here, which Linux cannot check: its entry stays, closed, with the reason.
export function featureJumps(inShell: boolean, linux = isLinuxBuild): FeatureJump[] {
  return allJumps
    .filter((j) => (inShell || (j.id !== "match" && j.id !== "party" && j.id !== "assistant")) && !(linux && j.id === "assistant"))
    .map((j) => (linux && j.id === "party" ? { ...j, unavailable: lanHostingWindowsOnly } : j));
}

export const instanceActionLimit = 80;
export const serverLimit = 40;

export function normalize(text: string): string {
  return text.normalize("NFKC").toLowerCase();
}

export function quickTerms(search: string): string[] {
  return normalize(search).trim().split(/\s+/).filter(Boolean);
}

// ---- aliases ---------------------------------------------------------------------------

export type AliasKind = "instance" | "server";
export const aliasPrefix = "varuno.alias.1.";
const aliasLimit = 48;
const control = /[\u0000-\u001f\u007f]/;

export function aliasKey(kind: AliasKind, id: string): string {
  return `${aliasPrefix}${kind}:${id}`;
}

export function readAlias(kind: AliasKind, id: string): string {
  try {
    const value = window.localStorage.getItem(aliasKey(kind, id)) ?? "";
    return value !== "" && value.length <= aliasLimit && !control.test(value) ? value : "";
  } catch {
    return "";
  }
}

/** Trims and collapses the text; empty removes the alias. False when the store refused. */
export function storeAlias(kind: AliasKind, id: string, text: string): boolean {
  const value = text.trim().replace(/\s+/g, " ");
  try {
    if (value === "") window.localStorage.removeItem(aliasKey(kind, id));
    else window.localStorage.setItem(aliasKey(kind, id), value);
    return true;
  } catch {
    return false;
  }
}

// ---- matching --------------------------------------------------------------------------

export interface InstanceResult {
  instance: Instance & { version?: string; loader?: string };
  action: InstanceAction;
  alias: string;
}

export interface QuickServer {
  id: string;
  name: string;
}

export interface ServerResult {
  server: QuickServer;
  alias: string;
}

export interface QuickResults {
  jumps: FeatureJump[];
  servers: ServerResult[];
  actions: InstanceResult[];
  /** Listed instance actions before the cut at 80. */
  actionCount: number;
  count: number;
}

export function quickResults(
  search: string,
  instances: (Instance & { version?: string; loader?: string })[],
  servers: readonly QuickServer[] = [],
  inShell = inDesktopShell,
  linux = isLinuxBuild,
): QuickResults {
  const terms = quickTerms(search);
  const every = (text: string) => terms.every((t) => text.includes(t));
  const actions: InstanceResult[] = [];
  for (const instance of instances) {
    const alias = readAlias("instance", instance.id);
    for (const action of instanceActions) {
      const text = normalize([alias, instance.name, instance.version ?? "", instance.loader ?? "", action.label, action.words].join(" "));
      if (terms.length === 0 || every(text)) actions.push({ instance, action, alias });
    }
  }
  const joined = terms.join(" ");
  const labelHit = terms.length > 0 && actions.some((a) => normalize(a.action.label).startsWith(joined));
  let jumps: FeatureJump[] = [];
  if (!labelHit) {
    jumps = featureJumps(inShell, linux).filter((j) => every(normalize(`${j.name}${j.description}${j.words}`).replace(/\s+/g, "")));
    const exact = jumps.findIndex((j) => normalize(j.name) === terms.join(""));
    if (exact > 0) jumps = [jumps[exact], ...jumps.filter((_, i) => i !== exact)];
  }
  // "설정" alone would list every server.
  const listed: ServerResult[] = [];
  if (terms.some((t) => t !== "설정")) {
    for (const server of servers) {
      if (listed.length === serverLimit) break;
      const alias = readAlias("server", server.id);
      if (every(normalize(`${server.name} ${alias} 서버 설정`))) listed.push({ server, alias });
    }
  }
  return {
    jumps,
    servers: listed,
    actions: actions.slice(0, instanceActionLimit),
    actionCount: actions.length,
    count: actions.length + jumps.length + listed.length,
  };
}
