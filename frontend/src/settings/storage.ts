// The storage tab's records and fixed texts: what the usage and cleanup commands answer, the
// cleanup kinds with their blocks and dialogs, and the notes beside the usage groups.
import { isLinuxBuild } from "../foundation/bridge";

export interface StorageUsage {
  total: number;
  free: number;
  volume: { total: number; available: number } | null;
  groups: { id: string; label: string; bytes: number }[];
  external: { path: string; bytes: number }[];
  skipped: number;
}

/** A preview item exactly as the back end gave it: its fingerprint travels back unchanged. */
export interface CleanupItem {
  name: string;
  bytes: number;
  fingerprint: string;
  [field: string]: unknown;
}

/** A trash entry the back end will not clean (it holds links or special files), with its reason. */
export interface CleanupSkipped {
  name: string;
  reason: string;
}

export interface MigrationProgress {
  completed: number;
  total: number;
  message: string;
}

export type CleanupKind = "temporary" | "mod_cache" | "trash";
export type DialogKind = CleanupKind | "migrate";

export const previewPageSize = 100;

export const dialogTexts: Record<DialogKind, { title: string; text: string }> = {
  migrate: { title: "저장 위치 이전", text: "다음 위치로 데이터를 복사하고 검증한 뒤 Varuno만 다시 엽니다." },
  trash: {
    title: "보관 데이터를 영구 삭제할까요?",
    text: "보관 폴더의 인스턴스와 월드를 영구 삭제합니다. 삭제 후에는 런처에서 복원할 수 없습니다.",
  },
  mod_cache: {
    title: "공유 모드 캐시를 정리할까요?",
    text: "캐시 복사본만 제거합니다. 설치된 모드는 그대로 유지되며 다음 설치 때 다시 내려받을 수 있습니다.",
  },
  temporary: {
    title: "임시 다운로드 파일을 정리할까요?",
    text: "중단된 다운로드의 임시 조각만 삭제합니다. 저장된 월드와 설치된 게임 파일은 유지합니다.",
  },
};

export const cleanupBlocks: readonly { kind: CleanupKind; setting: string; heading: string; text: string; button: string }[] = [
  {
    kind: "temporary",
    setting: "temporary",
    heading: "임시 다운로드 파일",
    text: "중단된 다운로드의 임시 조각을 정리합니다. 이후 다운로드는 처음부터 받을 수 있습니다.",
    button: "임시 파일 정리",
  },
  {
    kind: "mod_cache",
    setting: "mod-cache",
    heading: "공유 모드 캐시",
    text: "다른 인스턴스에 같은 모드를 설치할 때 재사용하는 복사본입니다.",
    button: "모드 캐시 정리",
  },
  {
    kind: "trash",
    setting: "trash",
    heading: "보관한 인스턴스",
    text: "삭제했던 인스턴스는 보관 폴더에 남아 있습니다. 폴더에서 필요한 파일을 먼저 복원할 수 있습니다.",
    button: "보관 데이터 비우기",
  },
];

/** The usage groups the panel lists: where the local AI helper is not offered (Linux), its
 * folder is left out unless something is stored there. */
export function shownGroups(groups: StorageUsage["groups"], linux = isLinuxBuild): StorageUsage["groups"] {
  return linux ? groups.filter((g) => g.id !== "local-ai" || g.bytes > 0) : groups;
}

export const groupNotes: Record<string, string> = {
  downloads: "임시 조각만 선택 정리 가능",
  trash: "동의 후 영구 삭제 가능",
};
