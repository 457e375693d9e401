// The rules of the resource-pack and shader screens: the kind's words, the browse shortcuts, the
// resource job the panel follows, and this PC's favourites, recently viewed and browse settings.
import { useState } from "react";
import { readLibraryList, recentLimit, type LibraryItem } from "../catalog/contentLibrary";
import { activeJobStatuses, type Job } from "../foundation/types";

export type ResourceKind = "resourcepacks" | "shaderpacks";

export function kindLabel(kind: ResourceKind): string {
  return kind === "shaderpacks" ? "셰이더" : "리소스팩";
}

export const sectionLabels = ["설치 목록", "Modrinth에서 찾기", "즐겨찾기", "최근 본 콘텐츠", "보관함"] as const;
export type Section = (typeof sectionLabels)[number];

/** A ZIP of the instance's folder, as `resource_inventory` lists it. */
export interface InstalledResource {
  file_name: string;
  bytes: number;
  enabled: boolean;
}

/** A file moved to the archive; `id` is the key that restores it. */
export interface ArchivedResource {
  id: string;
  item: { file_name: string; bytes: number };
}

/** The review plan of `plan_resource` and `choose_resource`. */
export interface ResourcePlan {
  id: string;
  title: string;
  version: string;
  file_name: string;
  bytes: number;
  required_dependencies: number;
  sha256?: string | null;
}

export interface Shortcut {
  id: string;
  label: string;
  sort: string;
  category: string;
  shadersOnly: boolean;
}

export const shortcuts: readonly Shortcut[] = [
  { id: "popular", label: "인기 콘텐츠", sort: "downloads", category: "", shadersOnly: false },
  { id: "new", label: "최신 업로드", sort: "newest", category: "", shadersOnly: false },
  { id: "updated", label: "최근 업데이트", sort: "updated", category: "", shadersOnly: false },
  { id: "followed", label: "팔로워 많은 콘텐츠", sort: "follows", category: "", shadersOnly: false },
  { id: "low", label: "낮은 부하", sort: "downloads", category: "low", shadersOnly: true },
  { id: "potato", label: "매우 낮은 부하", sort: "downloads", category: "potato", shadersOnly: true },
];

export function shortcutsOf(kind: ResourceKind): Shortcut[] {
  return shortcuts.filter((s) => kind === "shaderpacks" || !s.shadersOnly);
}

/** The shortcuts of the kind the user did not hide. */
export function shownShortcuts(kind: ResourceKind, hidden: readonly string[]): Shortcut[] {
  return shortcutsOf(kind).filter((s) => !hidden.includes(s.id));
}

// ---- the resource job ------------------------------------------------------------------

export function resourceJobOwner(instanceId: string): string {
  return `resources:${instanceId}`;
}

/** The newest resource job of the instance in the snapshot. */
export function resourceJobOf(jobs: readonly Job[], instanceId: string): Job | null {
  let newest: Job | null = null;
  for (const job of jobs) {
    if (job.instance_id !== resourceJobOwner(instanceId)) continue;
    if (!newest || job.created_at > newest.created_at) newest = job;
  }
  return newest;
}

export function isActive(job: Job | null): boolean {
  return job !== null && activeJobStatuses.includes(job.status);
}

/**
 * Busy while a job just started is not yet the newest one listed, or while the newest one runs.
 * `remembered` is the id an add returned.
 */
export function jobBusy(newest: Job | null, remembered: string | null): boolean {
  return (remembered !== null && newest?.id !== remembered) || isActive(newest);
}

/** A notice, and the job whose start it announces when it does. */
export interface PanelNotice {
  text: string;
  jobId?: string;
}

/**
 * The notice to show now: a start's banner never stands beside its job's end, whichever of the
 * start's reply and the job's end came first.
 */
export function shownNotice(notice: PanelNotice, jobs: readonly Job[], outcome: Job | null): string {
  if (notice.jobId === undefined) return notice.text;
  if (outcome?.id === notice.jobId) return "";
  const job = jobs.find((j) => j.id === notice.jobId);
  return job && !isActive(job) ? "" : notice.text;
}

/** The remembered id once the snapshot lists it as the newest job: from then on the job speaks. */
export function keptRemembered(newest: Job | null, remembered: string | null): string | null {
  return remembered !== null && newest?.id === remembered ? null : remembered;
}

// ---- this PC's library -----------------------------------------------------------------

export const favoriteLimit = 200;

export const libraryMessages = {
  favoritesFull: "즐겨찾기가 200개에 도달했습니다. 기존 항목을 하나 지운 뒤 다시 시도해 주세요.",
  favoriteWrite: "즐겨찾기를 저장할 수 없습니다. 이 런처의 저장 공간을 확인해 주세요.",
  recentWrite: "최근 본 기록을 저장할 수 없습니다.",
  recentClear: "최근 본 기록을 지울 수 없습니다.",
  discoveryWrite: "콘텐츠 탐색 설정을 저장할 수 없습니다.",
};

export const favoritesKey = (kind: ResourceKind) => `varuno.resource-favorites.${kind}`;
export const recentKey = (kind: ResourceKind) => `varuno.resource-recent.${kind}`;
export const discoveryKey = (kind: ResourceKind) => `varuno.resource-discovery.${kind}`;

/** A list for the screen; an unreadable one starts empty. */
export function readShownList(key: string, limit: number): LibraryItem[] {
  try {
    return readLibraryList(key, limit);
  } catch {
    return [];
  }
}

export interface Discovery {
  hidden: string[];
  record: boolean;
}

export function readDiscovery(kind: ResourceKind): Discovery {
  try {
    const stored: unknown = JSON.parse(localStorage.getItem(discoveryKey(kind)) ?? "null");
    if (stored === null || typeof stored !== "object" || Array.isArray(stored)) return { hidden: [], record: true };
    const { hidden, record } = stored as Record<string, unknown>;
    const listed = Array.isArray(hidden) ? hidden : [];
    return { hidden: shortcuts.map((s) => s.id).filter((id) => listed.includes(id)), record: record !== false };
  } catch {
    return { hidden: [], record: true };
  }
}

/** A failed library change: the message the screen shows. */
export class LibraryError extends Error {}

function store(key: string, value: unknown, message: string) {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    throw new LibraryError(message);
  }
}

/** Re-reads a list before changing it, so a list that cannot be read is never overwritten. */
function reread(key: string, limit: number, message: string): LibraryItem[] {
  try {
    return readLibraryList(key, limit);
  } catch {
    throw new LibraryError(message);
  }
}

const entry = (item: LibraryItem): LibraryItem => ({ project_id: item.project_id, title: item.title.slice(0, 200) });

export function toggleFavorite(kind: ResourceKind, item: LibraryItem): LibraryItem[] {
  const list = reread(favoritesKey(kind), favoriteLimit, libraryMessages.favoriteWrite);
  let next: LibraryItem[];
  if (list.some((i) => i.project_id === item.project_id)) next = list.filter((i) => i.project_id !== item.project_id);
  else if (list.length >= favoriteLimit) throw new LibraryError(libraryMessages.favoritesFull);
  else next = [entry(item), ...list];
  store(favoritesKey(kind), next, libraryMessages.favoriteWrite);
  return next;
}

export function rememberViewed(kind: ResourceKind, item: LibraryItem): LibraryItem[] {
  const list = reread(recentKey(kind), recentLimit, libraryMessages.recentWrite).filter((i) => i.project_id !== item.project_id);
  const next = [entry(item), ...list].slice(0, recentLimit);
  store(recentKey(kind), next, libraryMessages.recentWrite);
  return next;
}

export function clearRecent(kind: ResourceKind) {
  try {
    localStorage.removeItem(recentKey(kind));
  } catch {
    throw new LibraryError(libraryMessages.recentClear);
  }
}

export function storeDiscovery(kind: ResourceKind, discovery: Discovery) {
  store(discoveryKey(kind), discovery, libraryMessages.discoveryWrite);
}

export interface ResourceLibrary {
  favorites: LibraryItem[];
  recent: LibraryItem[];
  discovery: Discovery;
  error: string;
  isFavorite: (projectId: string) => boolean;
  toggle: (item: LibraryItem) => void;
  remember: (item: LibraryItem) => void;
  clear: () => void;
  setDiscovery: (discovery: Discovery) => void;
}

/** The kind's library as the screen shows it; each change re-reads what it changes. */
export function useResourceLibrary(kind: ResourceKind): ResourceLibrary {
  const [favorites, setFavorites] = useState(() => readShownList(favoritesKey(kind), favoriteLimit));
  const [recent, setRecent] = useState(() => readShownList(recentKey(kind), recentLimit));
  const [discovery, setShownDiscovery] = useState(() => readDiscovery(kind));
  const [error, setError] = useState("");
  const guarded = (change: () => void) => {
    try {
      change();
      setError("");
    } catch (failure) {
      setError(failure instanceof LibraryError ? failure.message : libraryMessages.favoriteWrite);
    }
  };
  return {
    favorites,
    recent,
    discovery,
    error,
    isFavorite: (projectId) => favorites.some((f) => f.project_id === projectId),
    toggle: (item) => guarded(() => setFavorites(toggleFavorite(kind, item))),
    remember: (item) => {
      if (discovery.record) guarded(() => setRecent(rememberViewed(kind, item)));
    },
    clear: () =>
      guarded(() => {
        clearRecent(kind);
        setRecent([]);
      }),
    setDiscovery: (next) =>
      guarded(() => {
        storeDiscovery(kind, next);
        setShownDiscovery(next);
      }),
  };
}
