// The primary destinations and the sidebar's display mode.
import { Boxes, Download, House, Server, Settings, Users, type LucideIcon } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { isLinuxBuild } from "../foundation/bridge";
import { friendsTitleLine } from "../friends/social";

export type ViewWord = "홈" | "인스턴스" | "서버" | "친구" | "다운로드" | "설정";

export interface ViewEntry {
  word: ViewWord;
  path: string;
  icon: LucideIcon;
  /** The line under the page title; 홈 has no title block. */
  text?: string;
}

export const views: readonly ViewEntry[] = [
  { word: "홈", path: "/", icon: House },
  { word: "인스턴스", path: "/instances", icon: Boxes, text: "버전과 설정, 월드를 독립적으로 관리하세요." },
  { word: "서버", path: "/servers", icon: Server, text: "전용 서버의 설치·실행·콘솔을 관리하세요." },
  { word: "친구", path: "/friends", icon: Users, text: friendsTitleLine(isLinuxBuild) },
  { word: "다운로드", path: "/downloads", icon: Download, text: "파일 검증부터 설치 완료까지 진행 상황을 확인하세요." },
  { word: "설정", path: "/settings", icon: Settings, text: "화면 테마와 게임 실행 동작을 내게 맞게 설정하세요." },
];

export function viewForPath(path: string): ViewEntry {
  return views.find((v) => v.path === path) ?? views[0];
}

// The view shown, kept for the page's own session: after a crash of the web process the page
// comes back on it instead of on 홈.
export const viewSessionKey = "varuno.current-view";

export function rememberViewPath(path: string): void {
  try {
    window.sessionStorage.setItem(viewSessionKey, path);
  } catch {
    // Without the store the page comes back on 홈.
  }
}

export function recalledViewPath(): string {
  try {
    const stored = window.sessionStorage.getItem(viewSessionKey) ?? "/";
    return viewForPath(stored).path;
  } catch {
    return "/";
  }
}

export type DisplayMode = "auto" | "expanded" | "collapsed";

export const navigationDisplayKey = "varuno.navigation-display";
const mediumQuery = "(min-width:761px) and (max-width:1200px)";

function readMode(): DisplayMode {
  try {
    const stored = window.localStorage.getItem(navigationDisplayKey);
    return stored === "expanded" || stored === "collapsed" ? stored : "auto";
  } catch {
    return "auto";
  }
}

function useMediaQuery(query: string): boolean {
  const [matches, setMatches] = useState(() => typeof window.matchMedia === "function" && window.matchMedia(query).matches);
  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const list = window.matchMedia(query);
    const update = () => setMatches(list.matches);
    update();
    list.addEventListener?.("change", update);
    return () => list.removeEventListener?.("change", update);
  }, [query]);
  return matches;
}

export function useNavigationDisplay() {
  const [mode, setMode] = useState<DisplayMode>(readMode);
  const medium = useMediaQuery(mediumQuery);
  const expanded = mode === "expanded" || (mode === "auto" && !medium);
  const toggle = useCallback(() => {
    const next: DisplayMode = expanded ? "collapsed" : "expanded";
    setMode(next);
    try {
      window.localStorage.setItem(navigationDisplayKey, next);
    } catch {
      // The mode still applies for this run.
    }
  }, [expanded]);
  return { mode, expanded, toggle };
}

const blockingOverlays = 'dialog[open], [role="alertdialog"], [role="menu"], #account-popover';

function typingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return (
    target.isContentEditable ||
    target instanceof HTMLInputElement ||
    target instanceof HTMLTextAreaElement ||
    target instanceof HTMLSelectElement ||
    target.getAttribute("role") === "textbox"
  );
}

/** Whether a key press is the sidebar shortcut Ctrl+B that the shell should take. */
export function isSidebarShortcut(event: KeyboardEvent): boolean {
  if (!event.ctrlKey || event.altKey || event.metaKey || event.shiftKey) return false;
  if (event.code !== "KeyB" && event.key.toLowerCase() !== "b") return false;
  if (event.defaultPrevented || event.repeat || event.isComposing) return false;
  if (document.querySelector(blockingOverlays)) return false;
  return !typingTarget(document.activeElement) && !typingTarget(event.target);
}

/** Words `navigateTo` accepts besides the views; the settings tabs among them open 설정 there. */
export type Destination = ViewWord | SettingsWord | "AI 도우미";
type SettingsWord = "계정" | "Java" | "플레이 기록" | "저장 공간" | "화면과 테마";
const settingsWords: readonly string[] = ["계정", "Java", "플레이 기록", "저장 공간", "화면과 테마"] satisfies SettingsWord[];
export const isSettingsWord = (word: string): word is SettingsWord => settingsWords.includes(word);
