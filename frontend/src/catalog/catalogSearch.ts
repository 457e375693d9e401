// The catalog search state shared by the mod, resource and modpack screens: the conditions the
// user types and the ones last applied, kept per command and scope; a page-wide cache of
// answers; one request per identical search, cancelled once nobody waits for it.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";

export const sortOptions: readonly { key: string; label: string }[] = [
  { key: "downloads", label: "인기순 · 다운로드순" },
  { key: "relevance", label: "검색 관련도순" },
  { key: "newest", label: "최신 업로드순" },
  { key: "updated", label: "최근 업데이트순" },
  { key: "follows", label: "팔로워순" },
];

export interface Category {
  key: string;
  label: string;
}

export const modCategories: readonly Category[] = [
  { key: "adventure", label: "탐험·모험" },
  { key: "cursed", label: "독특한 변화" },
  { key: "decoration", label: "건축·장식" },
  { key: "economy", label: "경제" },
  { key: "equipment", label: "장비" },
  { key: "food", label: "음식" },
  { key: "game-mechanics", label: "게임 규칙" },
  { key: "library", label: "라이브러리" },
  { key: "magic", label: "마법" },
  { key: "management", label: "관리" },
  { key: "minigame", label: "미니게임" },
  { key: "mobs", label: "생물·몬스터" },
  { key: "optimization", label: "성능 개선" },
  { key: "social", label: "소셜" },
  { key: "storage", label: "보관·정리" },
  { key: "technology", label: "기술·자동화" },
  { key: "transportation", label: "이동 수단" },
  { key: "utility", label: "편의 기능" },
  { key: "worldgen", label: "월드 생성" },
];

export const resourcePackCategories: readonly Category[] = [
  { key: "16x", label: "16× 해상도" },
  { key: "32x", label: "32× 해상도" },
  { key: "64x", label: "64× 해상도" },
  { key: "vanilla-like", label: "기본 분위기" },
  { key: "realistic", label: "사실적" },
  { key: "simplistic", label: "단순한 디자인" },
];

export const shaderCategories: readonly Category[] = [
  { key: "realistic", label: "사실적" },
  { key: "vanilla-like", label: "기본 분위기" },
  { key: "low", label: "낮은 부하 · 제작자 분류" },
  { key: "potato", label: "매우 낮은 부하 · 제작자 분류" },
  { key: "cartoon", label: "만화풍" },
];

export const queryLimit = 120;
export const maxOffset = 5000;
export const cacheLimit = 40;
export const cacheLifetimeMs = 300_000;
export const automaticDelayMs = 400;

export interface Draft {
  query: string;
  sort: string;
  category: string;
  automatic: boolean;
}

export interface Applied extends Draft {
  offset: number;
  refresh: number;
}

export interface Hit {
  project_id: string;
  title: string;
  description?: string;
  author?: string;
  downloads?: number;
  date_modified?: string;
  versions?: string[];
  icon_url?: string | null;
}

export interface SearchPage {
  hits: Hit[];
  offset: number;
  total_hits: number;
}

const defaultDraft: Draft = { query: "", sort: "downloads", category: "", automatic: true };

function record(value: unknown): Record<string, unknown> | null {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
}

function readJson(key: string, storage: Storage = localStorage): unknown {
  try {
    const text = storage.getItem(key);
    return text === null ? null : JSON.parse(text);
  } catch {
    return null;
  }
}

function writeJson(key: string, value: unknown, storage: Storage = localStorage) {
  try {
    storage.setItem(key, JSON.stringify(value));
  } catch {
    // Search conditions are a convenience; a full or closed storage only loses them.
  }
}

export function draftKey(command: string, scope: string): string {
  return `varuno.catalog.${command}.${scope}`;
}

/** The stored draft, each field checked on its own. */
export function readDraft(command: string, scope: string): Draft {
  const stored = record(readJson(draftKey(command, scope)));
  if (!stored) return { ...defaultDraft };
  return {
    query: typeof stored.query === "string" ? stored.query.slice(0, queryLimit) : "",
    sort: sortOptions.some((s) => s.key === stored.sort) ? (stored.sort as string) : "downloads",
    category: typeof stored.category === "string" ? stored.category : "",
    automatic: stored.automatic !== false,
  };
}

/** The applied conditions at start: the stored page only where it still fits the draft. */
export function readApplied(command: string, scope: string, draft: Draft): Applied {
  const stored = record(readJson(draftKey(command, scope) + ".page"));
  const fits =
    stored !== null &&
    typeof stored.query === "string" &&
    stored.sort === draft.sort &&
    stored.category === draft.category &&
    Number.isInteger(stored.offset) &&
    (stored.offset as number) >= 0 &&
    (stored.offset as number) <= maxOffset &&
    (!draft.automatic || stored.query === draft.query);
  if (!fits) return { ...draft, offset: 0, refresh: 0 };
  return { ...draft, query: (stored.query as string).slice(0, queryLimit), offset: stored.offset as number, refresh: 0 };
}

export function cacheKey(command: string, context: object, applied: Applied): string {
  return JSON.stringify([command, JSON.stringify(context), applied.query.trim(), applied.sort, applied.category, applied.offset]);
}

/** The answers of the page load, oldest stored first; a read does not renew an entry. */
export class ResultCache {
  private entries = new Map<string, { page: SearchPage; at: number }>();
  constructor(private now: () => number = Date.now) {}
  get(key: string): SearchPage | undefined {
    const entry = this.entries.get(key);
    return entry && this.now() - entry.at < cacheLifetimeMs ? entry.page : undefined;
  }
  put(key: string, page: SearchPage) {
    this.entries.delete(key);
    this.entries.set(key, { page, at: this.now() });
    while (this.entries.size > cacheLimit) this.entries.delete(this.entries.keys().next().value as string);
  }
  clear() {
    this.entries.clear();
  }
}

interface InFlight {
  promise: Promise<SearchPage>;
  requestId: string;
  waiting: number;
  release: ReturnType<typeof setTimeout> | null;
}

export const resultCache = new ResultCache();
const inFlight = new Map<string, InFlight>();

/** Joins the running request for the key or starts one; the caller must `leave` afterwards. */
export function joinSearch(key: string, start: (requestId: string) => Promise<SearchPage>): InFlight {
  let entry = inFlight.get(key);
  if (!entry) {
    const requestId = crypto.randomUUID();
    const promise = start(requestId);
    const created: InFlight = { promise, requestId, waiting: 0, release: null };
    entry = created;
    inFlight.set(key, created);
    promise.then(
      (page) => resultCache.put(key, page),
      () => undefined,
    );
    void promise
      .catch(() => undefined)
      .finally(() => {
        if (inFlight.get(key) === created) inFlight.delete(key);
      });
  }
  if (entry.release) clearTimeout(entry.release);
  entry.release = null;
  entry.waiting += 1;
  return entry;
}

/** Stops waiting; the last one to leave cancels the request unless someone joins at once. */
export function leaveSearch(key: string, entry: InFlight) {
  entry.waiting -= 1;
  if (entry.waiting > 0) return;
  entry.release = setTimeout(() => {
    if (entry.waiting > 0 || inFlight.get(key) !== entry) return;
    inFlight.delete(key);
    invokeCommand("cancel_catalog_search", { requestId: entry.requestId }).catch(() => undefined);
  }, 0);
}

export interface CatalogSearch extends Draft {
  appliedQuery: string;
  appliedSort: string;
  appliedCategory: string;
  offset: number;
  results: SearchPage | null;
  loading: boolean;
  error: string;
  cached: boolean;
  anchor: React.RefObject<HTMLDivElement>;
  update: (patch: Partial<Draft>) => void;
  reset: () => void;
  search: (offset?: number, force?: boolean) => void;
  browse: (offset?: number, force?: boolean) => void;
}

/** The catalog searches of the page; each is called by its own name. */
export type SearchCommand = "search_mods" | "search_resources" | "search_pack_catalog";

function runSearch(command: SearchCommand, args: object): Promise<SearchPage> {
  if (command === "search_pack_catalog") return invokeCommand<SearchPage>("search_pack_catalog", args);
  return command === "search_mods" ? invokeCommand<SearchPage>("search_mods", args) : invokeCommand<SearchPage>("search_resources", args);
}

export interface CatalogSearchInput {
  command: SearchCommand;
  scope: string;
  context: Record<string, unknown>;
  enabled: boolean;
  initial?: Partial<Pick<Draft, "query" | "category">>;
}

export function useCatalogSearch({ command, scope, context, enabled, initial }: CatalogSearchInput): CatalogSearch {
  const [draft, setDraft] = useState<Draft>(() => ({ ...readDraft(command, scope), ...initial }));
  const [applied, setApplied] = useState<Applied>(() => {
    const start = { ...readDraft(command, scope), ...initial };
    return readApplied(command, scope, start);
  });
  const [results, setResults] = useState<SearchPage | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const [cached, setCached] = useState(false);
  const anchor = useRef<HTMLDivElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const seenRefresh = useRef(0);
  const draftRef = useRef(draft);
  draftRef.current = draft;

  useEffect(() => writeJson(draftKey(command, scope), draft), [command, scope, draft]);
  useEffect(() => writeJson(draftKey(command, scope) + ".page", applied), [command, scope, applied]);

  const stopTimer = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };

  const search = useCallback((offset = 0, force = false) => {
    stopTimer();
    setApplied((a) => ({ ...draftRef.current, offset, refresh: a.refresh + (force ? 1 : 0) }));
  }, []);
  const browse = useCallback((offset = 0, force = false) => {
    setApplied((a) => ({ ...a, offset, refresh: a.refresh + (force ? 1 : 0) }));
  }, []);
  const update = useCallback((patch: Partial<Draft>) => {
    const next = { ...draftRef.current, ...patch };
    draftRef.current = next;
    setDraft(next);
    if ("sort" in patch || "category" in patch) {
      stopTimer();
      setApplied((a) => ({
        ...next,
        query: patch.query ?? (next.automatic ? next.query : a.query),
        offset: 0,
        refresh: a.refresh,
      }));
    }
  }, []);
  const reset = useCallback(() => update({ query: "", category: "" }), [update]);

  // Typing searches by itself a moment after the last change.
  useEffect(() => {
    stopTimer();
    if (!enabled || !draft.automatic || draft.query === applied.query) return;
    timer.current = setTimeout(() => search(0, false), automaticDelayMs);
    return stopTimer;
  }, [enabled, draft.query, draft.automatic]);

  const contextText = JSON.stringify(context);
  const key = cacheKey(command, context, applied);
  useEffect(() => {
    if (!enabled) return;
    setError("");
    setResults(null);
    const forced = applied.refresh !== seenRefresh.current;
    seenRefresh.current = applied.refresh;
    if (!forced) {
      const hit = resultCache.get(key);
      if (hit) {
        setResults(hit);
        setCached(true);
        setLoading(false);
        return;
      }
    }
    setLoading(true);
    setCached(false);
    const args = {
      ...context,
      query: applied.query.trim(),
      sort: applied.sort,
      category: applied.category,
      offset: applied.offset,
    };
    const entry = joinSearch(key, (requestId) => runSearch(command, { ...args, requestId }));
    let waiting = true;
    entry.promise.then(
      (page) => {
        if (!waiting) return;
        setResults(page);
        setLoading(false);
      },
      (failure) => {
        if (!waiting) return;
        setError(errorText(failure));
        setLoading(false);
      },
    );
    return () => {
      waiting = false;
      leaveSearch(key, entry);
    };
  }, [enabled, key, applied.refresh, contextText]);

  // Each result page keeps its own place in the surrounding sheet.
  useLayoutEffect(() => {
    if (!results) return;
    const body = anchor.current?.closest<HTMLElement>(".management-body");
    if (!body) return;
    const place = `${draftKey(command, scope)}.scroll.${key}`;
    const stored = Number(sessionStorage.getItem(place) ?? 0);
    body.scrollTop = Number.isFinite(stored) ? stored : 0;
    const remember = () => {
      try {
        sessionStorage.setItem(place, String(body.scrollTop));
      } catch {
        // The place is only a convenience.
      }
    };
    body.addEventListener("scroll", remember, { passive: true });
    return () => body.removeEventListener("scroll", remember);
  }, [results, key]);

  return {
    ...draft,
    appliedQuery: applied.query,
    appliedSort: applied.sort,
    appliedCategory: applied.category,
    offset: applied.offset,
    results,
    loading,
    error,
    cached,
    anchor,
    update,
    reset,
    search,
    browse,
  };
}

/** The paging buttons' targets and whether each may be pressed. */
export function pagingOf(catalog: Pick<CatalogSearch, "offset" | "loading" | "results">, step: number) {
  const { offset, loading, results } = catalog;
  const hits = results?.hits.length ?? 0;
  return {
    previous: Math.max(0, offset - step),
    previousDisabled: loading || offset === 0,
    next: offset + step,
    nextDisabled: loading || offset + step > maxOffset || offset + hits >= (results?.total_hits ?? 0),
  };
}
