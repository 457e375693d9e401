// Favourites and recently viewed catalog projects of this PC, kept in local storage.
import { useState } from "react";

export interface LibraryItem {
  project_id: string;
  title: string;
}

const projectIdPattern = /^[a-zA-Z0-9_-]{1,64}$/;
const titleLimit = 200;
export const recentLimit = 30;

/**
 * The stored list: entries past the limit are not looked at (invalid ones count against it),
 * and a repeated id keeps its first place with the title of its last occurrence. A stored text
 * that is not JSON throws.
 */
export function readLibraryList(key: string, limit: number): LibraryItem[] {
  const text = localStorage.getItem(key);
  if (text === null) return [];
  const stored: unknown = JSON.parse(text);
  if (!Array.isArray(stored)) return [];
  const byId = new Map<string, LibraryItem>();
  for (const entry of stored.slice(0, limit)) {
    if (entry === null || typeof entry !== "object") continue;
    const { project_id, title } = entry as Record<string, unknown>;
    if (typeof project_id !== "string" || !projectIdPattern.test(project_id) || typeof title !== "string") continue;
    const item = { project_id, title: title.slice(0, titleLimit) };
    if (byId.has(project_id)) byId.get(project_id)!.title = item.title;
    else byId.set(project_id, item);
  }
  return Array.from(byId.values());
}

function safeRead(key: string, limit: number): LibraryItem[] {
  try {
    return readLibraryList(key, limit);
  } catch {
    return [];
  }
}

function readRecording(key: string): boolean {
  try {
    return localStorage.getItem(key) !== "false";
  } catch {
    return false;
  }
}

export interface ContentLibrary {
  favorites: LibraryItem[];
  recent: LibraryItem[];
  record: boolean;
  error: string;
  toggle: (item: LibraryItem) => void;
  remember: (item: LibraryItem) => void;
  setRecording: (on: boolean) => void;
  clear: () => void;
}

const saveFailure = "콘텐츠 보관함을 저장할 수 없습니다.";

export function useContentLibrary(scope: "mod" | "modpack"): ContentLibrary {
  const base = `varuno.catalog-library.${scope}`;
  const [favorites, setFavorites] = useState(() => safeRead(`${base}.favorites`, Number.MAX_SAFE_INTEGER));
  const [recent, setRecent] = useState(() => safeRead(`${base}.recent`, recentLimit));
  const [record, setRecord] = useState(() => readRecording(`${base}.record`));
  const [error, setError] = useState("");
  const guarded = (run: () => void) => {
    try {
      run();
      setError("");
    } catch {
      setError(saveFailure);
    }
  };
  return {
    favorites,
    recent,
    record,
    error,
    toggle: (item) =>
      guarded(() => {
        const list = readLibraryList(`${base}.favorites`, Number.MAX_SAFE_INTEGER);
        const next = list.some((i) => i.project_id === item.project_id)
          ? list.filter((i) => i.project_id !== item.project_id)
          : [{ project_id: item.project_id, title: item.title.slice(0, titleLimit) }, ...list];
        localStorage.setItem(`${base}.favorites`, JSON.stringify(next));
        setFavorites(next);
      }),
    remember: (item) => {
      if (!record) return;
      guarded(() => {
        const list = readLibraryList(`${base}.recent`, recentLimit).filter((i) => i.project_id !== item.project_id);
        const next = [{ project_id: item.project_id, title: item.title.slice(0, titleLimit) }, ...list].slice(0, recentLimit);
        localStorage.setItem(`${base}.recent`, JSON.stringify(next));
        setRecent(next);
      });
    },
    setRecording: (on) =>
      guarded(() => {
        localStorage.setItem(`${base}.record`, on ? "true" : "false");
        setRecord(on);
      }),
    clear: () =>
      guarded(() => {
        localStorage.removeItem(`${base}.recent`);
        setRecent([]);
      }),
  };
}

export function ContentLibraryPanel({ label, library, onOpen }: { label: string; library: ContentLibrary; onOpen: (item: LibraryItem) => void }) {
  const [view, setView] = useState<"favorites" | "recent">("favorites");
  const list = view === "favorites" ? library.favorites : library.recent;
  return (
    <details className="pack-catalog catalog-library">
      <summary>{label} 즐겨찾기 및 최근 본 콘텐츠</summary>
      <div role="toolbar" aria-label={`${label} 보관함 보기`} className="library-views">
        <button type="button" className="secondary" aria-pressed={view === "favorites"} onClick={() => setView("favorites")}>
          즐겨찾기
        </button>
        <button type="button" className="secondary" aria-pressed={view === "recent"} onClick={() => setView("recent")}>
          최근 본 콘텐츠
        </button>
      </div>
      {view === "recent" && (
        <div className="library-recording">
          <label className="check-line">
            <input type="checkbox" checked={library.record} onChange={(event) => library.setRecording(event.target.checked)} />
            최근 본 기록 저장
          </label>
          <button type="button" className="secondary" disabled={library.recent.length === 0} onClick={library.clear}>
            최근 본 기록 지우기
          </button>
          <p className="muted">이 PC에 성공적으로 연 상세 페이지를 최대 30개까지 기록합니다.</p>
        </div>
      )}
      {library.error && (
        <p role="alert" className="field-error">
          {library.error}
        </p>
      )}
      {list.length === 0 ? (
        <p className="muted">{view === "favorites" ? "저장한 즐겨찾기가 없습니다." : "최근 본 항목이 없습니다."}</p>
      ) : (
        <ul className="library-list">
          {list.map((item) => (
            <li key={item.project_id}>
              <span>{item.title}</span>
              <button type="button" className="text-button" aria-label={`${item.title} 상세 다시 열기`} onClick={() => onOpen(item)}>
                상세 다시 열기
              </button>
            </li>
          ))}
        </ul>
      )}
    </details>
  );
}
