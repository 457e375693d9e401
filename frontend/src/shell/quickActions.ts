// 브이점프's search: the instance actions and feature jumps that match the typed terms, and
// the search aliases kept on this device. Server entries come with the servers screens.
import type { Instance } from "../foundation/types";

export interface InstanceAction {
  word: string;
  label: string;
  words: string;
}

/** The instance actions whose screens this build has. */
export const instanceActions: readonly InstanceAction[] = [
  { word: "settings", label: "설정", words: "버전 로더" },
  { word: "memory", label: "RAM 설정", words: "램 메모리 Memory MiB" },
  { word: "java", label: "Java 경로", words: "자바 실행 환경" },
  { word: "diagnosis", label: "문제 진단", words: "오류 로그 충돌 해결" },
  { word: "atlas", label: "브이맵 · 월드 저장 지도", words: "브이맵 월드 센터 청크 저장지도 vmap map" },
  { word: "return", label: "귀환 나침반", words: "귀환나침반 F3+C 좌표 북마크 네더 거리 compass" },
  { word: "anchor", label: "브이앵커 · 실행 기준점", words: "브이앵커 기준점 비교 실행기준점 anchor" },
];

export interface FeatureJump {
  id: string;
  name: string;
  description: string;
  words: string;
}

const allJumps: readonly FeatureJump[] = [
  { id: "accent", name: "브이팔레트", description: "강조색 설정", words: "브이팔레트 테마 색상 컬러 hex accent v palette" },
  { id: "assistant", name: "브이", description: "로컬 AI 채팅", words: "도우미 local ai" },
];

// The AI helper chat is not part of this build (and never of the Linux one); the friends
// jumps wait for the friends screens.
export const featureJumps: readonly FeatureJump[] = allJumps.filter((j) => j.id !== "assistant");

export const instanceActionLimit = 80;

export function normalize(text: string): string {
  return text.normalize("NFKC").toLowerCase();
}

export function quickTerms(search: string): string[] {
  return normalize(search).trim().split(/\s+/).filter(Boolean);
}

// ---- aliases ---------------------------------------------------------------------------

export type AliasKind = "instance";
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

export interface QuickResults {
  jumps: FeatureJump[];
  actions: InstanceResult[];
  /** Listed instance actions before the cut at 80. */
  actionCount: number;
  count: number;
}

export function quickResults(
  search: string,
  instances: (Instance & { version?: string; loader?: string })[],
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
    jumps = featureJumps.filter((j) => every(normalize(`${j.name}${j.description}${j.words}`).replace(/\s+/g, "")));
    const exact = jumps.findIndex((j) => normalize(j.name) === terms.join(""));
    if (exact > 0) jumps = [jumps[exact], ...jumps.filter((_, i) => i !== exact)];
  }
  return {
    jumps,
    actions: actions.slice(0, instanceActionLimit),
    actionCount: actions.length,
    count: actions.length + jumps.length,
  };
}
