// The mod cart, the recommended set, the link dialog and the virtual folders against a
// stand-in shell: the cart's entry rules, the review of a cart plan and what it sends, the
// folder assignment and the changes the folder view asks for.
import { fakeShell } from "../test/fakeShell";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { resultCache } from "../catalog/catalogSearch";
import type { Job } from "../foundation/types";
import type { InstanceRecord } from "../foundation/types";
import { instanceRecord } from "../test/launcherApp";
import { addLinks, cartLimit, hitAddable, linksAddable, type CartRow, type ResolvedLink } from "./cartRules";
import { linkKinds } from "./CatalogLinkDialog";
import { ModsManagerSheet } from "./ModsManagerSheet";
import type { InstalledMod, ModPlan } from "./modPlans";
import { draggedFiles, folderGroups, matchesSearch, switchFiles, type FolderLayout } from "./virtualFolders";

const settle = () => act(async () => {});
const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;

const modLink = (project: string, hint: string | null = null, kind = "mod"): ResolvedLink => ({
  kind,
  project_id: project,
  title: `이름${project}`,
  version_hint: hint,
});
const links: Record<string, ResolvedLink> = {
  a: modLink("A"),
  a2: modLink("A"),
  av: modLink("A", "V9"),
  b: modLink("B"),
  c: modLink("C"),
  pack: modLink("K", null, "modpack"),
};
const resolve = async (raw: string) => {
  if (!links[raw]) throw "올바른 Modrinth 링크를 붙여넣어 주세요.";
  return links[raw];
};
const rowsOf = (n: number): CartRow[] => Array.from({ length: n }, (_, i) => ({ title: `t${i}`, project_id: `R${i}` }));

describe("the cart's entry rules", () => {
  it.each([
    ["the same project twice", "a a2", [], ["A"], "", "1개 추가 · 중복 1개 제외"],
    ["a modpack link", "pack b", [], ["B"], "pack", "1개 추가 · 중복 0개 제외\n1번: 모드 링크만 담을 수 있습니다."],
    [
      "a release link of a project held without a hint",
      "av",
      [{ title: "이름A", project_id: "A" }],
      ["A"],
      "av",
      "0개 추가 · 중복 0개 제외\n1번: 이름A의 다른 버전이 담겨 있습니다. 먼저 기존 항목을 빼 주세요.",
    ],
    [
      "three links for one free place",
      "a b c",
      rowsOf(15),
      [...rowsOf(15).map((r) => r.project_id), "A"],
      "b\nc",
      "1개 추가 · 중복 0개 제외\n2번: 장바구니가 가득 찼습니다.\n3번: 장바구니가 가득 찼습니다.",
    ],
    ["a bad link among good ones", "  a\n\nnope  ", [], ["A"], "nope", "1개 추가 · 중복 0개 제외\n2번: 올바른 Modrinth 링크를 붙여넣어 주세요."],
  ])("%s", async (_, text, rows, projects, remaining, status) => {
    const outcome = await addLinks(text, rows as CartRow[], resolve, () => true);
    expect(outcome?.rows.map((r) => r.project_id)).toEqual(projects);
    expect(outcome?.remaining).toBe(remaining);
    expect(outcome?.status).toBe(status);
  });

  it("a bulk entry whose block went away changes nothing", async () => {
    let shown = true;
    const outcome = await addLinks("a b", [], async (raw) => {
      shown = false;
      return resolve(raw);
    }, () => shown);
    expect(outcome).toBeNull();
  });

  it("17 links, an empty text or a full cart cannot be added; a held or 17th project cannot be put in", () => {
    expect(linksAddable(Array.from({ length: 17 }, (_, i) => `l${i}`).join(" "), [])).toBe(false);
    expect(linksAddable(Array.from({ length: 16 }, (_, i) => `l${i}`).join("\n"), [])).toBe(true);
    expect(linksAddable("   ", [])).toBe(false);
    expect(linksAddable("a", rowsOf(cartLimit))).toBe(false);
    expect(hitAddable(rowsOf(cartLimit), "X")).toBe(false);
    expect(hitAddable(rowsOf(3), "R1")).toBe(false);
    expect(hitAddable(rowsOf(3), "X")).toBe(true);
  });
});

let installed: InstalledMod[];
let layout: FolderLayout;
const hits = [
  { project_id: "A", title: "알파", author: "a", downloads: 1, description: "첫째" },
  { project_id: "B", title: "베타", author: "b", downloads: 2, description: "둘째" },
];
function answer(shared = false) {
  fakeShell.handlers.set("installed_mods", () => installed);
  fakeShell.handlers.set("mod_folder_shared", () => shared);
  fakeShell.handlers.set("mod_icons", () => ({}));
  fakeShell.handlers.set("mod_update_policy", () => ({ global: "stable", instance: null, projects: {} }));
  fakeShell.handlers.set("search_mods", () => ({ hits, offset: 0, total_hits: hits.length }));
  fakeShell.handlers.set("mod_folders", () => layout);
}

function renderSheet(category = "", loader = "fabric", instances?: InstanceRecord[]) {
  const instance = { ...instanceRecord("a", "야생"), loader } as unknown as InstanceRecord;
  const opened: unknown[] = [];
  const view = (jobs: Job[]) => (
    <ModsManagerSheet
      instance={instance}
      instances={instances ?? [instance]}
      jobs={jobs}
      gameRunning={false}
      initialCategory={category}
      onOpenLink={(...args) => opened.push(args)}
      onConfigure={() => {}}
    />
  );
  const result = render(view([]));
  return { opened, rerender: (jobs: Job[]) => result.rerender(view(jobs)) };
}

beforeEach(() => {
  fakeShell.reset();
  resultCache.clear();
  localStorage.clear();
  installed = [{ file_name: "a.jar", project_id: "A", title: "알파", version: "1.0" }];
  layout = { folders: [], assignments: {} };
  answer();
});

describe("the cart in the search tab", () => {
  const cartPlan: ModPlan = {
    id: "cart-1",
    action: "install",
    mods: [
      { project_id: "A", title: "알파", version: "1.0", file_name: "a.jar", bytes: 1024, already_installed: true, license: "MIT" },
      { project_id: "B", title: "베타", version: "2.0", file_name: "b.jar", bytes: 2048, license: "MIT" },
      { project_id: "L", title: "라이브러리", version: "3.0", file_name: "lib.jar", bytes: 1024, license: "LGPL" },
    ],
    dependency_ids: ["L"],
    warnings: [],
    shared: true,
  };

  it("two results go in, the review shows the cart lines and asks for both boxes, and the finished job empties the cart", async () => {
    fakeShell.handlers.set("plan_mod_cart", () => cartPlan);
    fakeShell.handlers.set("install_mods", () => "job-c");
    const sheet = renderSheet();
    await settle();
    fireEvent.click(button("알파 장바구니 담기"));
    fireEvent.click(button("베타 장바구니 담기"));
    expect(button("알파 장바구니 담기").textContent).toBe("담김");
    expect(button("알파 장바구니 담기").disabled).toBe(true);
    expect(button(/모드 장바구니 2\/16/)).toBeTruthy();

    fireEvent.click(button("장바구니 검토"));
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "plan_mod_cart")?.args).toEqual({
      id: "a",
      entries: [
        { project_id: "A", version_hint: null },
        { project_id: "B", version_hint: null },
      ],
    });
    const review = screen.getByRole("group", { name: "모드 설치 확인" });
    expect(within(review).getByText("필수 의존성 1개 · 이미 설치된 파일 1개 제외 · 추가 용량 3.0 KiB (캐시·임시 파일 별도)")).toBeTruthy();
    expect(within(review).getByText("필수 의존성 · lib.jar")).toBeTruthy();
    expect(within(review).getByText("직접 선택 · b.jar")).toBeTruthy();
    expect(within(review).getByText("이미 설치됨 · 라이선스 MIT")).toBeTruthy();
    const apply = button(/확인 후 모드 설치/);
    expect(apply.disabled).toBe(true);
    fireEvent.click(within(review).getByLabelText("모드·필수 의존성과 안내를 확인했습니다."));
    expect(apply.disabled).toBe(true);
    fireEvent.click(within(review).getByLabelText("공식 .minecraft 또는 다른 인스턴스가 공유하는 모드 폴더도 변경됨을 확인했습니다."));
    expect(apply.disabled).toBe(false);
    fireEvent.click(apply);
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "install_mods")?.args).toEqual({ planId: "cart-1", accepted: true, sharedAccepted: true });

    // The cart stays while the job runs and is emptied when it completes.
    fireEvent.click(button("모드 찾기"));
    expect(button(/모드 장바구니 2\/16/)).toBeTruthy();
    const done: Job = { id: "job-c", instance_id: "mods:a", status: "completed", phase: "", created_at: "2026-01-01T00:00:00Z", message: "", completed: 1, total: 1, bytes_per_second: 0 };
    sheet.rerender([done]);
    await settle();
    expect(button(/모드 장바구니 0\/16/)).toBeTruthy();
    expect(screen.queryByRole("button", { name: "장바구니 검토" })).toBeNull();
  });

  it("pasted links go in one after another; the failed ones stay in the field with their lines", async () => {
    fakeShell.handlers.set("resolve_modrinth_link", (args) => resolve(String(args.raw)));
    renderSheet();
    await settle();
    fireEvent.click(button("링크 한꺼번에 담기"));
    const field = screen.getByLabelText("Modrinth 모드 링크 여러 개") as HTMLTextAreaElement;
    fireEvent.change(field, { target: { value: Array.from({ length: 17 }, () => "a").join(" ") } });
    expect(button("링크 담기").disabled).toBe(true);
    fireEvent.change(field, { target: { value: "av pack a" } });
    fireEvent.click(button("링크 담기"));
    await settle();
    expect(screen.getByText("이름A · V9")).toBeTruthy();
    expect(field.value).toBe("pack\na");
    const cartBlock = screen.getByRole("region", { name: "모드 장바구니" });
    expect(within(cartBlock).getByRole("status").textContent).toBe(
      "1개 추가 · 중복 0개 제외\n2번: 모드 링크만 담을 수 있습니다.\n3번: 이름A의 다른 버전이 담겨 있습니다. 먼저 기존 항목을 빼 주세요.",
    );
    fireEvent.click(button("이름A 빼기"));
    expect(screen.queryByText("이름A · V9")).toBeNull();
    expect(within(cartBlock).queryByRole("status")).toBeNull();
  });
});

describe("the recommended set", () => {
  const answerItems = (n: number) => ({
    warnings: ["추천 점수는 참고용입니다."],
    items: Array.from({ length: n }, (_, i) => ({ hit: { project_id: `R${i}`, title: `추천${i}`, description: "" }, reasons: ["인기", "가벼움"] })),
  });

  it("a fourth category cannot be chosen; the chosen mods are planned in click order and reviewed as a set", async () => {
    fakeShell.handlers.set("recommend_mods", () => answerItems(3));
    fakeShell.handlers.set("plan_recommended_mods", () => ({ id: "r1", action: "compose", mods: [], warnings: [], shared: false }));
    renderSheet();
    await settle();
    fireEvent.click(button(/추천 구성/));
    for (const label of ["탐험·모험", "건축·장식", "마법"]) fireEvent.click(screen.getByLabelText(label));
    expect((screen.getByLabelText("경제") as HTMLInputElement).disabled).toBe(true);
    expect(screen.getByText("선호 카테고리 · 3개 선택")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("마법"));
    expect((screen.getByLabelText("경제") as HTMLInputElement).disabled).toBe(false);
    fireEvent.change(screen.getByLabelText("추천 개수"), { target: { value: "10" } });
    fireEvent.click(button("추천 목록 만들기"));
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "recommend_mods")?.args).toEqual({
      id: "a",
      request: { purpose: "balanced", performance: "standard", count: 10, categories: ["adventure", "decoration"] },
    });
    expect(screen.getByText("0 / 3개 선택")).toBeTruthy();
    expect(screen.getAllByText("인기 · 가벼움").length).toBe(3);
    fireEvent.click(screen.getByLabelText("추천2 선택"));
    fireEvent.click(screen.getByLabelText("추천0 선택"));
    fireEvent.click(button(/선택한 2개 내용 확인/));
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "plan_recommended_mods")?.args).toEqual({ id: "a", projects: ["R2", "R0"] });
    expect(screen.getByRole("heading", { name: "추천 구성 확인" })).toBeTruthy();
  });

  it("an answer without items says so with its warnings; a refusal opens the error dialog", async () => {
    fakeShell.handlers.set("recommend_mods", () => answerItems(0));
    renderSheet();
    await settle();
    fireEvent.click(button(/추천 구성/));
    fireEvent.click(button("추천 목록 만들기"));
    await settle();
    expect(screen.getByText("추천할 모드가 없습니다. 이미 설치된 모드는 제외합니다. 조건을 바꿔 다시 찾아보세요.")).toBeTruthy();
    expect(screen.getByText("추천 점수는 참고용입니다.")).toBeTruthy();
    fakeShell.handlers.set("recommend_mods", () => Promise.reject("플레이 목적을 선택해 주세요."));
    fireEvent.click(button("추천 목록 만들기"));
    await settle();
    const dialog = screen.getByRole("alertdialog");
    expect(within(dialog).getByText("추천 구성을 준비할 수 없습니다")).toBeTruthy();
    expect(within(dialog).getByText("플레이 목적을 선택해 주세요.")).toBeTruthy();
  });
});

describe("the link dialog", () => {
  it("a modpack link offers no open button until a modded instance is chosen", async () => {
    const vanilla = { ...instanceRecord("a", "야생"), loader: "vanilla" } as unknown as InstanceRecord;
    const modded = { ...instanceRecord("b", "모드판"), loader: "fabric" } as unknown as InstanceRecord;
    fakeShell.handlers.set("resolve_modrinth_link", () => modLink("K", "V1", "modpack"));
    const sheet = renderSheet("", "vanilla", [vanilla, modded]);
    await settle();
    fireEvent.click(button(/Modrinth 링크 붙여넣기/));
    fireEvent.change(screen.getByLabelText("Modrinth 프로젝트 또는 버전 링크"), { target: { value: " https://modrinth.com/modpack/k " } });
    fireEvent.click(button(/프로젝트 확인/));
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "resolve_modrinth_link")?.args).toEqual({ raw: " https://modrinth.com/modpack/k " });
    expect(screen.getByText("이 콘텐츠에는 Fabric·Forge·NeoForge 인스턴스가 필요합니다.")).toBeTruthy();
    expect(button("설치 대상의 버전 보기").disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("링크 콘텐츠 설치 대상"), { target: { value: "b" } });
    fireEvent.click(button("설치 대상의 버전 보기"));
    expect(sheet.opened).toEqual([["b", modLink("K", "V1", "modpack"), "modpacks"]]);
  });
});

describe("a sheet opened for a link", () => {
  it("a mod link opens its detail at once with the linked release chosen", async () => {
    const release = (id: string, number: string) => ({
      id,
      number,
      channel: "release",
      published: "2024-01-01T00:00:00Z",
      file_name: `${id}.jar`,
      loaders: ["fabric"],
      game_versions: ["1.21.1"],
      dependencies: [],
    });
    fakeShell.handlers.set("mod_catalog_detail", () => ({
      title: "알파",
      minecraft: "1.21.1",
      loader: "fabric",
      license: "MIT",
      body: "",
      gallery: [],
      versions: [release("V1", "1.0"), release("V2", "2.0")],
    }));
    const instance = instanceRecord("a", "야생") as unknown as InstanceRecord;
    render(
      <ModsManagerSheet
        instance={instance}
        instances={[instance]}
        jobs={[]}
        gameRunning={false}
        initialLink={{ kind: "mod", project_id: "A", title: "알파", version_hint: "2.0" }}
        onConfigure={() => {}}
      />,
    );
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "mod_catalog_detail")?.args).toMatchObject({ id: "a", kind: "mod", projectId: "A" });
    expect((screen.getByLabelText(/설치 버전 · Minecraft/) as HTMLSelectElement).value).toBe("V2");
  });
});

describe("a pasted link of a pack kind", () => {
  it.each([
    ["resourcepacks", "resource_detail", "R"],
    ["shaderpacks", "resource_detail", "S"],
    ["modpack", "mod_catalog_detail", "P"],
  ])("a %s link opens its tab on the project's detail", async (kind, command, projectId) => {
    fakeShell.handlers.set(command, () => ({ title: "팩", minecraft: "1.21.1", loader: "fabric", license: "MIT", body: "", gallery: [], versions: [] }));
    const instance = instanceRecord("a", "야생") as unknown as InstanceRecord;
    render(
      <ModsManagerSheet
        instance={instance}
        instances={[instance]}
        jobs={[]}
        gameRunning={false}
        initialCategory={linkKinds[kind].category}
        initialLink={{ kind, project_id: projectId, title: "팩" }}
        onConfigure={() => {}}
      />,
    );
    await settle();
    expect(fakeShell.calls.find((c) => c.name === command)?.args).toMatchObject({ projectId });
  });
});

describe("the virtual folders", () => {
  const mod = (file: string, extra: Partial<InstalledMod> = {}): InstalledMod => ({ file_name: file, title: file.replace(".jar", ""), version: "1.0", ...extra });

  it("groups follow the layout's order with 미분류 last; mods keep the list's order; an unknown folder counts as none", () => {
    const list = [mod("c.jar"), mod("a.jar"), mod("b.jar"), mod("d.jar")];
    const groups = folderGroups(
      { folders: [{ id: "f2", name: "둘", color: "blue" }, { id: "f1", name: "하나", color: "odd", collapsed: true }], assignments: { "a.jar": "f1", "b.jar": "f1", "c.jar": "gone" } },
      list,
    );
    expect(groups.map((g) => [g.id, g.name, g.collapsed, g.mods.map((m) => m.file_name)])).toEqual([
      ["f2", "둘", false, []],
      ["f1", "하나", true, ["a.jar", "b.jar"]],
      ["", "미분류", false, ["c.jar", "d.jar"]],
    ]);
    expect(folderGroups(null, list).map((g) => g.mods.length)).toEqual([4]);
  });

  it.each([
    ["", true],
    ["  SODIUM ", true],
    ["0.5", true],
    ["fabric-api", false],
  ])("the search %j matches: %s", (text, hit) => expect(matchesSearch(mod("sodium-0.5.jar", { title: "Sodium", version: "0.5.0" }), text)).toBe(hit));

  it("a drag from an unselected mod takes only that mod; a switch names the files it changes", () => {
    expect(draggedFiles(["a.jar", "b.jar"], "c.jar")).toEqual(["c.jar"]);
    expect(draggedFiles(["b.jar", "a.jar"], "a.jar")).toEqual(["b.jar", "a.jar"]);
    const group = { id: "f", name: "f", color: "green", collapsed: false, mods: [mod("on.jar"), mod("off.jar", { enabled: false })] };
    expect(switchFiles(group, false)).toEqual(["on.jar"]);
    expect(switchFiles(group, true)).toEqual(["off.jar"]);
  });

  it("without folders the rows have no selection box; a new folder, a move and a deletion send their changes", async () => {
    installed = [mod("a.jar", { project_id: "A" }), mod("b.jar")];
    fakeShell.handlers.set("change_mod_folders", (args) => {
      const action = args.action as { kind: string; files?: string[]; destination?: string | null };
      if (action.kind === "save") layout = { folders: [{ id: "f1", name: "기술", color: "blue" }], assignments: {} };
      if (action.kind === "move") layout = { ...layout, assignments: Object.fromEntries(action.files!.map((f) => [f, action.destination!])) };
      if (action.kind === "delete") layout = { folders: [], assignments: {} };
      return layout;
    });
    renderSheet("updates");
    await settle();
    expect(screen.queryByLabelText("a 분류 선택")).toBeNull();
    expect(within(screen.getByRole("region", { name: "미분류" })).getByText("2개")).toBeTruthy();

    fireEvent.click(button(/가상 폴더 만들기/));
    const name = screen.getByLabelText("폴더 이름");
    fireEvent.change(name, { target: { value: "   " } });
    expect(button("폴더 저장").disabled).toBe(true);
    fireEvent.change(name, { target: { value: " 기술 " } });
    fireEvent.change(screen.getByLabelText("폴더 색상"), { target: { value: "blue" } });
    fireEvent.click(button("폴더 저장"));
    await settle();
    expect(fakeShell.calls.filter((c) => c.name === "change_mod_folders").at(-1)?.args).toEqual({
      id: "a",
      action: { kind: "save", id: null, name: " 기술 ", color: "blue" },
    });
    expect(screen.queryByRole("dialog")).toBeNull();

    fireEvent.click(screen.getByLabelText("b 분류 선택"));
    fireEvent.click(screen.getByLabelText("a 분류 선택"));
    expect(screen.getByText("2개 선택")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("이동할 폴더"), { target: { value: "f1" } });
    fireEvent.click(button("선택한 모드 이동"));
    await settle();
    expect(fakeShell.calls.filter((c) => c.name === "change_mod_folders").at(-1)?.args).toEqual({
      id: "a",
      action: { kind: "move", files: ["b.jar", "a.jar"], destination: "f1" },
    });
    expect(screen.getByText("2개 모드의 분류를 변경했습니다.")).toBeTruthy();
    const folder = screen.getByRole("region", { name: "기술" });
    expect(folder.dataset.group).toBe("f1");
    expect(within(folder).getByText("2개")).toBeTruthy();
    expect((within(folder).getByRole("button", { name: "폴더 모드 켜기" }) as HTMLButtonElement).disabled).toBe(true);
    expect((within(folder).getByRole("button", { name: "폴더 모드 끄기" }) as HTMLButtonElement).disabled).toBe(false);

    fireEvent.change(screen.getByLabelText("폴더 필터"), { target: { value: "f1" } });
    expect(screen.queryByRole("region", { name: "미분류" })).toBeNull();
    fireEvent.click(button("기술 편집"));
    fireEvent.click(button("분류만 삭제"));
    await settle();
    expect(fakeShell.calls.filter((c) => c.name === "change_mod_folders").at(-1)?.args).toEqual({ id: "a", action: { kind: "delete", id: "f1" } });
    expect(screen.getByText("가상 폴더를 삭제했습니다. 모드는 미분류 목록에 남아 있습니다.")).toBeTruthy();
    expect((screen.getByLabelText("폴더 필터") as HTMLSelectElement).value).toBe("all");
    expect(screen.getByRole("region", { name: "미분류" })).toBeTruthy();
  });

  it("a search unfolds a folded folder and locks its fold; a folder switch sends the files it showed", async () => {
    installed = [mod("a.jar"), mod("b.jar", { enabled: false })];
    layout = { folders: [{ id: "f1", name: "기술", color: "green", collapsed: true }], assignments: { "a.jar": "f1", "b.jar": "f1" } };
    fakeShell.handlers.set("toggle_mod_virtual_folder", () => null);
    renderSheet("updates");
    await settle();
    const folder = screen.getByRole("region", { name: "기술" });
    expect(within(folder).queryByText("a.jar")).toBeNull();
    fireEvent.change(screen.getByLabelText("설치 모드 검색"), { target: { value: "A.JAR" } });
    expect(within(folder).getByText("a.jar")).toBeTruthy();
    expect(within(folder).queryByText("b.jar")).toBeNull();
    expect(within(folder).getByText("2개")).toBeTruthy();
    expect(button("기술 펼치기").disabled).toBe(true);
    expect(button("기술 펼치기").getAttribute("aria-expanded")).toBe("true");

    fireEvent.click(within(folder).getByRole("button", { name: "폴더 모드 켜기" }));
    const confirm = screen.getByRole("group", { name: "폴더 모드 활성화 확인" });
    expect(within(confirm).getByText("기술 · 1개 파일")).toBeTruthy();
    installed = [mod("a.jar"), mod("b.jar")];
    fireEvent.click(button("상태 변경"));
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "toggle_mod_virtual_folder")?.args).toEqual({ id: "a", folder: "f1", enable: true, reviewed: ["b.jar"] });
    expect(screen.getByText("1개 모드의 활성 상태를 변경했습니다.")).toBeTruthy();
    expect(fakeShell.calls.filter((c) => c.name === "installed_mods").length).toBe(2);
  });

  it("a shared folder offers neither folder switch", async () => {
    answer(true);
    layout = { folders: [{ id: "f1", name: "기술", color: "green" }], assignments: { "a.jar": "f1" } };
    renderSheet("updates");
    await settle();
    const folder = screen.getByRole("region", { name: "기술" });
    for (const name of ["폴더 모드 끄기", "폴더 모드 켜기"]) expect((within(folder).getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
  });
});
