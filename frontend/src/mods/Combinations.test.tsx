// 브이조합 against a stand-in shell: one request per chosen mod in order, the report re-ranked
// on removal, hidden on addition, a stopped search, a failing mod and the link refusals.
import { deferred, fakeShell } from "../test/fakeShell";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { CommonVersionFinder } from "./Combinations";
import type { ReleasePair } from "./commonVersions";

const settle = () => act(async () => {});
const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;
const tick = (title: string) => fireEvent.click(screen.getByRole("checkbox", { name: `${title} 비교` }));
const pairsOf: Record<string, ReleasePair[]> = {
  A: [
    { game: "1.20.1", loader: "fabric" },
    { game: "1.19.4", loader: "fabric" },
  ],
  B: [
    { game: "1.20.1", loader: "fabric" },
    { game: "1.19.4", loader: "fabric" },
  ],
  C: [{ game: "1.19.4", loader: "fabric" }],
};
const rows = () => screen.queryAllByRole("listitem").filter((li) => li.closest(".combinations-rows"));
const candidates = () => within(document.querySelector(".combinations-candidates") as HTMLElement).getAllByRole("listitem");
const pairCalls = () => fakeShell.calls.filter((c) => c.name === "mod_release_pairs");

function renderFinder() {
  render(
    <CommonVersionFinder
      instance={{ id: "i1", version: "1.20.1", loader: "fabric" }}
      installed={[
        { file_name: "a.jar", project_id: "A", title: "Alpha", version: "1" },
        { file_name: "hand.jar", title: "손수", version: "1" },
      ]}
      favorites={[{ project_id: "B", title: "Beta" }]}
      recent={[
        { project_id: "C", title: "Gamma" },
        { project_id: "D", title: "Delta" },
      ]}
    />,
  );
}

beforeEach(() => {
  fakeShell.reset();
  fakeShell.handlers.set("mod_release_pairs", (args) => pairsOf[args.projectId as string]);
  fakeShell.handlers.set("cancel_catalog_search", () => null);
});

describe("the finder", () => {
  it("asks once per chosen mod in order and ranks the pair one mod lacks after the shared one", async () => {
    renderFinder();
    expect(candidates().map((li) => li.textContent)).toEqual(["Alpha설치됨", "Beta즐겨찾기", "Gamma최근 본 모드", "Delta최근 본 모드"]);
    tick("Alpha");
    expect(button("공통 버전 찾기").disabled).toBe(true);
    tick("Beta");
    tick("Gamma");
    expect(screen.getByText("모드 선택 · 3 / 8")).toBeTruthy();
    fireEvent.click(button("공통 버전 찾기"));
    await settle();
    expect(pairCalls().map((c) => [c.args.id, c.args.projectId])).toEqual([
      ["i1", "A"],
      ["i1", "B"],
      ["i1", "C"],
    ]);
    expect(new Set(pairCalls().map((c) => c.args.requestId)).size).toBe(3);
    expect(screen.getByText("모두 갖춘 조합 1개")).toBeTruthy();
    expect(rows().map((r) => r.textContent)).toEqual(["1.19.4 · Fabric3 / 3", "1.20.1 · Fabric현재 환경2 / 3정식판 미확인: Gamma"]);

    // Taking Gamma out ranks again at once; adding Delta hides the report until the next search.
    fireEvent.click(button("Gamma 비교에서 빼기"));
    expect(rows().map((r) => r.textContent)).toEqual(["1.20.1 · Fabric현재 환경2 / 2", "1.19.4 · Fabric2 / 2"]);
    expect(button("다시 조회")).toBeTruthy();
    tick("Delta");
    expect(rows()).toEqual([]);
    expect(screen.getByText(/^지금 환경: 1.20.1 · Fabric\./)).toBeTruthy();
    expect(pairCalls()).toHaveLength(3);
  });

  it("a stopped search cancels its request and shows neither report nor error", async () => {
    const late = deferred<ReleasePair[]>();
    fakeShell.handlers.set("mod_release_pairs", (args) => (args.projectId === "B" ? late.promise : pairsOf[args.projectId as string]));
    renderFinder();
    tick("Alpha");
    tick("Beta");
    fireEvent.click(button("공통 버전 찾기"));
    await settle();
    expect(screen.getByRole("status").textContent).toBe("Beta 확인 중 · 2 / 2");
    expect((screen.getByRole("checkbox", { name: "Gamma 비교" }) as HTMLInputElement).disabled).toBe(true);
    fireEvent.click(button("중단"));
    const cancel = fakeShell.calls.find((c) => c.name === "cancel_catalog_search");
    expect(cancel?.args.requestId).toBe(pairCalls()[1].args.requestId);
    await act(async () => late.resolve(pairsOf.B));
    expect(rows()).toEqual([]);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(button("공통 버전 찾기").disabled).toBe(false);
  });

  it("a failing mod stops the search and names it", async () => {
    fakeShell.handlers.set("mod_release_pairs", (args) => {
      if (args.projectId === "B") throw "모드 프로젝트만 비교할 수 있습니다.";
      return pairsOf[args.projectId as string];
    });
    renderFinder();
    tick("Alpha");
    tick("Beta");
    tick("Gamma");
    fireEvent.click(button("공통 버전 찾기"));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("Beta 조회 실패 · 모드 프로젝트만 비교할 수 있습니다.");
    expect(pairCalls()).toHaveLength(2);
    expect(rows()).toEqual([]);
  });
  it("with more than eight candidates, a name filter narrows them", () => {
    const recent = Array.from({ length: 9 }, (_, i) => ({ project_id: `R${i}`, title: i === 4 ? "Sodium Extra" : `모드 ${i}` }));
    render(<CommonVersionFinder instance={{ id: "i1", version: "1.20.1", loader: "fabric" }} installed={[]} favorites={[]} recent={recent} />);
    const field = screen.getByRole("searchbox", { name: "비교할 모드 검색" });
    fireEvent.change(field, { target: { value: " sodium " } });
    expect(candidates().map((li) => li.textContent)).toEqual(["Sodium Extra최근 본 모드"]);
    fireEvent.change(field, { target: { value: "iris" } });
    expect(screen.getByText("일치하는 모드가 없습니다.")).toBeTruthy();
  });
});

describe("adding by link", () => {
  const addLink = async (text: string) => {
    fireEvent.change(screen.getByRole("textbox", { name: "비교할 Modrinth 모드 주소" }), { target: { value: text } });
    fireEvent.click(button("추가"));
    await settle();
  };

  it.each([
    ["a release link", { project_id: "E", title: "Epsilon", kind: "mod", version_hint: "v9" }],
    ["a modpack link", { project_id: "E", title: "Epsilon", kind: "modpack", version_hint: null }],
  ])("refuses %s", async (_, answer) => {
    fakeShell.handlers.set("resolve_modrinth_link", () => answer);
    renderFinder();
    await addLink("https://modrinth.com/x/epsilon");
    expect(screen.getByRole("alert").textContent).toBe("모드 프로젝트 주소를 사용하세요. 특정 배포본 링크는 비교할 수 없습니다.");
    expect(screen.getByText("모드 선택 · 0 / 8")).toBeTruthy();
  });

  it("a linked mod is chosen and listed first; linked again after removal it stands once", async () => {
    fakeShell.handlers.set("resolve_modrinth_link", (args) => ({ project_id: "C", title: "Gamma", kind: "mod", version_hint: null, raw: args.raw }));
    renderFinder();
    await addLink("  https://modrinth.com/mod/gamma  ");
    expect(fakeShell.calls.find((c) => c.name === "resolve_modrinth_link")?.args).toEqual({ raw: "https://modrinth.com/mod/gamma" });
    expect(candidates()[0].textContent).toBe("Gamma링크");
    expect((screen.getByRole("textbox", { name: "비교할 Modrinth 모드 주소" }) as HTMLInputElement).value).toBe("");
    await addLink("https://modrinth.com/mod/gamma");
    expect(screen.getByRole("alert").textContent).toBe("이미 선택한 모드입니다.");
    fireEvent.click(button("Gamma 비교에서 빼기"));
    await addLink("https://modrinth.com/mod/gamma");
    expect(candidates().map((li) => li.textContent)).toEqual(["Gamma링크", "Alpha설치됨", "Beta즐겨찾기", "Delta최근 본 모드"]);
    expect(screen.getByText("모드 선택 · 1 / 8")).toBeTruthy();
  });
});
