// The catalog machinery against a stand-in shell: stored conditions, the automatic search, the
// shared result cache, one request per identical search and its cancellation, the library.
import { fakeShell, deferred } from "../test/fakeShell";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  cacheLimit,
  readApplied,
  readDraft,
  ResultCache,
  resultCache,
  useCatalogSearch,
  type SearchPage,
} from "./catalogSearch";
import { CatalogSearchControls } from "./CatalogSearchControls";
import { readLibraryList, useContentLibrary, ContentLibraryPanel } from "./contentLibrary";
import { iconAllowed } from "./ProjectIcon";
import { preselectRelease, type DetailVersion } from "./CatalogDetailSheet";

const page = (title: string, total = 1): SearchPage => ({ hits: [{ project_id: "P1", title }], offset: 0, total_hits: total });

function Search({ scope = "a" }: { scope?: string }) {
  const catalog = useCatalogSearch({ command: "search_mods", scope, context: { id: scope }, enabled: true });
  return (
    <div>
      <CatalogSearchControls catalog={catalog} label="모드 검색" />
      <output data-testid={`hits-${scope}`}>{catalog.results?.hits.map((h) => h.title).join(",")}</output>
    </div>
  );
}

const searches = () => fakeShell.calls.filter((c) => c.name === "search_mods");

beforeEach(() => {
  fakeShell.reset();
  resultCache.clear();
  sessionStorage.clear();
});
afterEach(() => vi.useRealTimers());

describe("stored conditions", () => {
  it.each([
    ["an unknown sort and a long text", { query: "x".repeat(130), sort: "name", category: 3, automatic: "no" }, { query: "x".repeat(120), sort: "downloads", category: "", automatic: true }],
    ["manual mode kept", { query: "sodium", sort: "newest", category: "magic", automatic: false }, { query: "sodium", sort: "newest", category: "magic", automatic: false }],
  ])("the draft: %s", (_, stored, expected) => {
    localStorage.setItem("varuno.catalog.search_mods.a", JSON.stringify(stored));
    expect(readDraft("search_mods", "a")).toEqual(expected);
  });

  it.each([
    ["an offset past 5000", { query: "", sort: "downloads", category: "", offset: 5020 }, 0],
    ["another sort", { query: "", sort: "newest", category: "", offset: 40 }, 0],
    ["a fitting page", { query: "", sort: "downloads", category: "", offset: 40 }, 40],
  ])("the applied page: %s", (_, stored, offset) => {
    localStorage.setItem("varuno.catalog.search_mods.a.page", JSON.stringify(stored));
    const draft = readDraft("search_mods", "a");
    expect(readApplied("search_mods", "a", draft).offset).toBe(offset);
  });
});

describe("the result cache", () => {
  it("drops the page stored longest ago even when it was just read, and forgets after five minutes", () => {
    let now = 0;
    const cache = new ResultCache(() => now);
    for (let i = 0; i < cacheLimit; i++) cache.put(`k${i}`, page(`p${i}`));
    expect(cache.get("k0")?.hits[0].title).toBe("p0");
    cache.put("k40", page("p40"));
    expect(cache.get("k0")).toBeUndefined();
    expect(cache.get("k1")).toBeDefined();
    now = 300_000;
    expect(cache.get("k40")).toBeUndefined();
  });
});

describe("searching", () => {
  it("typing quickly sends one request 400 ms after the last key; manual mode waits for the button", async () => {
    vi.useFakeTimers();
    fakeShell.handlers.set("search_mods", (args) => page(`hit:${args.query}`));
    render(<Search />);
    await act(async () => {});
    expect(searches()).toHaveLength(1);
    const field = screen.getByLabelText("모드 검색");
    for (const text of ["a", "ab", "abc"]) {
      fireEvent.change(field, { target: { value: text } });
      await act(async () => vi.advanceTimersByTime(100));
    }
    expect(searches()).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(400));
    expect(searches().map((c) => c.args.query)).toEqual(["", "abc"]);
    expect(typeof searches()[1].args.requestId).toBe("string");

    fireEvent.click(screen.getByLabelText("입력 후 자동 검색"));
    fireEvent.change(field, { target: { value: "lith" } });
    await act(async () => vi.advanceTimersByTime(1000));
    expect(searches()).toHaveLength(2);
    expect(screen.getByText("검색 버튼을 누르면 새 검색어가 적용됩니다.")).toBeTruthy();
    // A new sort in manual mode searches the text searched last.
    fireEvent.change(screen.getByLabelText("정렬"), { target: { value: "newest" } });
    await act(async () => {});
    expect(searches()[2].args).toMatchObject({ query: "abc", sort: "newest" });
    fireEvent.click(screen.getByRole("button", { name: /검색$/ }));
    await act(async () => {});
    expect(searches()[3].args).toMatchObject({ query: "lith", sort: "newest" });
  });

  it("two screens share one request; closing one keeps it, closing both cancels it", async () => {
    const answer = deferred<SearchPage>();
    fakeShell.handlers.set("search_mods", () => answer.promise);
    fakeShell.handlers.set("cancel_catalog_search", () => null);
    const first = render(<Search />);
    const second = render(<Search />);
    await act(async () => {});
    expect(searches()).toHaveLength(1);
    first.unmount();
    await act(async () => new Promise((r) => setTimeout(r, 5)));
    expect(fakeShell.namesCalled()).not.toContain("cancel_catalog_search");
    second.unmount();
    await act(async () => new Promise((r) => setTimeout(r, 5)));
    const cancel = fakeShell.calls.find((c) => c.name === "cancel_catalog_search");
    expect(cancel?.args.requestId).toBe(searches()[0].args.requestId);
  });

  it("a fresh page comes from the cache without a request, and a failure shows its text with a retry", async () => {
    fakeShell.handlers.set("search_mods", () => page("Sodium"));
    const first = render(<Search />);
    await act(async () => {});
    first.unmount();
    render(<Search />);
    await act(async () => {});
    expect(searches()).toHaveLength(1);
    expect(screen.getByText("최근 5분 이내 저장한 결과입니다. 새로고침으로 다시 확인할 수 있습니다.")).toBeTruthy();
    fakeShell.handlers.set("search_mods", () => Promise.reject("검색 서버 응답 없음"));
    fireEvent.click(screen.getByRole("button", { name: /새로고침/ }));
    await act(async () => {});
    expect(screen.getByText(/콘텐츠를 불러오지 못했습니다\. 검색 서버 응답 없음/)).toBeTruthy();
    expect(screen.getByRole("button", { name: "다시 시도" })).toBeTruthy();
  });
});

describe("the library", () => {
  it("reads a list once per id in the place of its first occurrence with the last title", () => {
    localStorage.setItem(
      "k",
      JSON.stringify([{ project_id: "A", title: "old" }, { project_id: "bad id", title: "x" }, { project_id: "B", title: "b" }, { project_id: "A", title: "new" }]),
    );
    expect(readLibraryList("k", 30)).toEqual([
      { project_id: "A", title: "new" },
      { project_id: "B", title: "b" },
    ]);
    expect(readLibraryList("k", 2)).toEqual([{ project_id: "A", title: "old" }]);
    localStorage.setItem("k", "not json");
    expect(() => readLibraryList("k", 30)).toThrow();
  });

  function Library() {
    const library = useContentLibrary("mod");
    return (
      <>
        <ContentLibraryPanel label="모드" library={library} onOpen={() => {}} />
        <button onClick={() => library.toggle({ project_id: "P1", title: "Sodium" })}>toggle</button>
        <button onClick={() => library.remember({ project_id: "P2", title: "Lithium" })}>view</button>
      </>
    );
  }

  it("favourites toggle, viewed projects are recorded only while recording is on", () => {
    render(<Library />);
    expect(screen.getByText("저장한 즐겨찾기가 없습니다.")).toBeTruthy();
    fireEvent.click(screen.getByText("toggle"));
    expect(screen.getByRole("button", { name: "Sodium 상세 다시 열기" })).toBeTruthy();
    fireEvent.click(screen.getByText("최근 본 콘텐츠"));
    fireEvent.click(screen.getByLabelText("최근 본 기록 저장"));
    expect(localStorage.getItem("varuno.catalog-library.mod.record")).toBe("false");
    fireEvent.click(screen.getByText("view"));
    expect(screen.getByText("최근 본 항목이 없습니다.")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("최근 본 기록 저장"));
    fireEvent.click(screen.getByText("view"));
    expect(screen.getByRole("button", { name: "Lithium 상세 다시 열기" })).toBeTruthy();
  });
});

describe("icons and releases", () => {
  it.each([
    ["https://cdn.modrinth.com/data/A/icon.png", true],
    ["https://cdn.modrinth.com:443/data/A/icon.png", true],
    ["https://cdn.modrinth.com:8443/data/A/icon.png", false],
    ["https://u:p@cdn.modrinth.com/data/A/icon.png", false],
    ["https://cdn.modrinth.com/other/icon.png", false],
    ["http://cdn.modrinth.com/data/A/icon.png", false],
    ["https://outside.example.net/data/icon.png", false],
    ["data:image/png;base64,AAAA", true],
    ["data:image/png;base64," + "A".repeat(44_000), false],
  ])("%s shown: %s", (url, shown) => expect(iconAllowed(url)).toBe(shown));

  const release = (id: string, number: string, channel = "release", file: string | null = "f.jar"): DetailVersion => ({
    id,
    number,
    channel,
    published: "2024-01-01T00:00:00Z",
    file_name: file,
    loaders: [],
    game_versions: [],
    dependencies: [],
  });
  it("a link hint that matches two releases selects none; without a hint the first usable stable one", () => {
    const versions = [release("b1", "2.0", "beta"), release("r0", "1.5", "release", null), release("r1", "1.0"), release("r2", "r1")];
    expect(preselectRelease(versions, "r1")).toBe("");
    expect(preselectRelease(versions, "2.0")).toBe("b1");
    expect(preselectRelease(versions)).toBe("r1");
  });
});
