// The entries of the settings search, their ranking and the current values shown beside them.
import { isLinuxBuild } from "../foundation/bridge";
import type { Preferences } from "../foundation/types";
import { themes } from "./AppearanceSettings";
import type { SettingsTab } from "./settingsTabs";

export interface SettingsSearchEntry {
  id: string;
  tab: SettingsTab;
  title: string;
  description: string;
  words: string;
}

const entry = (id: string, tab: SettingsTab, title: string, description: string, words: string): SettingsSearchEntry => ({
  id,
  tab,
  title,
  description,
  words,
});

// Entries whose targets only the other builds have are marked by their id below.
const allEntries: readonly SettingsSearchEntry[] = [
  entry("color", "화면과 테마", "화면 모드", "라이트·다크·시스템 색상 선택", "밝기 light dark"),
  entry("accent", "화면과 테마", "강조색", "브이팔레트 · 플레이 버튼과 선택 표시 색상", "포인트 컬러 사용자 지정 hex accent color 브이팔레트 v palette"),
  entry("motion", "화면과 테마", "애니메이션", "켜기·시스템 따르기·동작 줄이기", "모션 움직임 접근성 motion reduced"),
  entry("theme", "화면과 테마", "테마", "클래식·스튜디오·아케이드·컨버세이션", "디자인 색상 forest studio arcade conversation"),
  entry("launch", "게임 실행", "게임을 실행했을 때 런처", "표시 유지·최소화", "실행 후 창 tray minimize"),
  entry("restore", "게임 실행", "게임 종료 후 런처 다시 표시", "게임이 끝나면 런처 창을 다시 엽니다", "복귀 restore"),
  entry("tray", "게임 실행", "알림 영역에 유지", "창을 닫아도 알림 영역에서 계속 실행합니다", "트레이 닫기 tray"),
  entry("memory", "게임 실행", "기본 메모리", "새 인스턴스의 기본 RAM 할당량", "램 용량 RAM MiB GiB memory"),
  entry("resolution", "게임 실행", "기본 게임 창 크기", "새 인스턴스의 기본 해상도", "너비 높이 화면 픽셀 resolution width height"),
  entry("storage", "저장 공간", "저장 공간", "데이터 위치 변경과 드라이브 사용량", "저장소 경로 디스크 여유 용량 폴더 이전 이동 storage disk"),
  entry("temporary", "저장 공간", "임시 다운로드 파일", "중단된 다운로드 조각 정리", "임시 파일 용량 확보 정리 temporary"),
  entry("mod-cache", "저장 공간", "공유 모드 캐시", "다시 사용할 모드 복사본 관리", "모드 캐시 정리 용량 확보 cache mod"),
  entry("trash", "저장 공간", "보관한 인스턴스", "삭제한 인스턴스의 복원과 영구 삭제", "휴지통 복구 되돌리기 trash restore"),
  entry("accounts", "계정", "계정", "로그인과 기본 계정 관리", "마이크로소프트 Microsoft 계정 추가 로그아웃 오프라인 스킨 account login"),
  entry("runtime", "Java", "Java 런타임", "설치된 Java 탐색과 경로 검사", "자바 찾기 JRE JDK 경로 검사 다운로드 runtime"),
  entry("auto-java", "Java", "Java 자동 설치", "필요한 Java를 자동으로 내려받습니다", "자바 자동 다운로드 java install"),
  entry("playtime", "플레이 기록", "플레이 기록", "인스턴스별 실행 시간과 횟수", "최근 실행 누적 플레이 시간 통계 playtime"),
  entry("ai", "로컬 AI", "브이 · 로컬 AI", "로컬 AI 도우미 설치와 모델 관리", "인공지능 도우미 모델 ai helper"),
  entry("updates", "정보", "런처 업데이트", "새 버전 확인과 자동 확인", "업데이트 새 버전 update release"),
  entry("about", "정보", "런처 정보", "설치된 런처 버전과 라이선스", "버전 정보 라이선스 오픈소스 license version"),
];

const otherBuildsOnly = new Set(["tray", "auto-java", "ai", "updates"]);

export function searchEntriesFor(linux: boolean): readonly SettingsSearchEntry[] {
  return linux ? allEntries.filter((e) => !otherBuildsOnly.has(e.id)) : allEntries;
}

export const settingsSearchEntries = searchEntriesFor(isLinuxBuild);

export function normalizeSearchText(text: string): string {
  return text.normalize("NFKC").toLowerCase();
}

const normalizeField = (text: string) => normalizeSearchText(text).replace(/\s+/g, "");

export function searchTerms(text: string): string[] {
  return normalizeSearchText(text)
    .trim()
    .split(/\s+/)
    .filter((t) => t !== "");
}

/** Matching entries, best first; equally ranked ones keep table order. */
export function searchSettings(text: string, entries: readonly SettingsSearchEntry[] = settingsSearchEntries): SettingsSearchEntry[] {
  const terms = searchTerms(text);
  if (terms.length === 0) return [];
  const joined = terms.join("");
  const ranked: { entry: SettingsSearchEntry; rank: number; index: number }[] = [];
  entries.forEach((e, index) => {
    const fields = [e.title, e.description, e.words, e.tab].map(normalizeField);
    if (!terms.every((term) => fields.some((f) => f.includes(term)))) return;
    const title = fields[0];
    const rank = title === joined ? 0 : title.startsWith(joined) ? 1 : title.includes(joined) ? 2 : 3;
    ranked.push({ entry: e, rank, index });
  });
  ranked.sort((a, b) => a.rank - b.rank || a.index - b.index);
  return ranked.map((r) => r.entry);
}

const launchWords: Record<string, string> = { keep: "그대로 표시", minimize: "최소화", hide: "숨기기" };

/** The value shown beside a result, for the entries that have one. */
export function currentSettingValue(id: string, p: Preferences): string | undefined {
  switch (id) {
    case "color":
      return p.color_mode === "light" ? "라이트" : p.color_mode === "dark" ? "다크" : "시스템 설정";
    case "accent":
      return p.accent_color ?? "테마 기본색";
    case "motion":
      return p.motion_mode === "full" ? "켜기" : p.motion_mode === "reduced" ? "줄이기" : "시스템 설정";
    case "theme":
      return themes.find((t) => t.theme === p.theme)?.name ?? p.theme;
    case "memory":
      return `${p.default_memory_mb / 1024} GiB`;
    case "resolution":
      return `${p.default_width} × ${p.default_height}`;
    case "launch":
      return launchWords[p.launch_behavior] ?? p.launch_behavior;
    case "restore":
      return p.restore_on_exit ? "켜짐" : "꺼짐";
    default:
      return undefined;
  }
}
