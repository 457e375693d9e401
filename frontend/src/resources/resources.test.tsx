// The resource screens against a stand-in shell: the pack-order presets and their storage rules,
// the browse shortcuts, the add job the panel follows, and what each change sends.
import { fakeShell } from "../test/fakeShell";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { resultCache } from "../catalog/catalogSearch";
import type { Job } from "../foundation/types";
import type { InstanceRecord } from "../foundation/types";
import { instanceRecord } from "../test/launcherApp";
import { presetsKey, readPresets, saveCheck, shownOrder, withPreset, type PackPreset } from "./packOrder";
import { ResourceManagerPanel } from "./ResourceManagerPanel";
import {
  discoveryKey,
  favoritesKey,
  jobBusy,
  keptRemembered,
  readDiscovery,
  shownNotice,
  shownShortcuts,
  toggleFavorite,
  LibraryError,
  type ResourceKind,
} from "./resourceRules";

const settle = () => act(async () => {});
const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;
const callsOf = (name: string) => fakeShell.calls.filter((c) => c.name === name).map((c) => c.args);

const instance = instanceRecord("a", "야생") as unknown as InstanceRecord;
const other = instanceRecord("b", "건축") as unknown as InstanceRecord;
const job = (extra: Partial<Job>): Job => ({
  id: "j1",
  instance_id: "resources:a",
  status: "running",
  phase: "downloading",
  created_at: "2026-01-02T00:00:00Z",
  message: "리소스 파일 준비·검증 중",
  completed: 1,
  total: 4,
  bytes_per_second: 0,
  ...extra,
});

let files: { file_name: string; bytes: number; enabled: boolean }[];
let archived: { id: string; item: { file_name: string; bytes: number } }[];

beforeEach(() => {
  fakeShell.reset();
  resultCache.clear();
  files = [
    { file_name: "faithful.zip", bytes: 2048, enabled: true },
    { file_name: "old.zip.disabled", bytes: 10, enabled: false },
  ];
  archived = [{ id: "00000000-0000-4000-8000-000000000001", item: { file_name: "kept.zip", bytes: 5 } }];
  fakeShell.handlers.set("resource_inventory", () => files);
  fakeShell.handlers.set("resource_archives", () => archived);
  fakeShell.handlers.set("search_resources", () => ({
    hits: [{ project_id: "PackP", title: "Faithful", author: "", downloads: 1234, versions: ["1.19", "1.20", "1.20.1", "1.20.2", "1.20.4", "1.21"] }],
    offset: 0,
    total_hits: 1,
  }));
});

function renderPanel(kind: ResourceKind = "resourcepacks", jobs: Job[] = [], browse = false, forInstance = instance) {
  const view = (list: Job[]) => (
    <ResourceManagerPanel instance={forInstance} instances={[instance, other]} kind={kind} jobs={list} browseOnOpen={browse} />
  );
  const result = render(view(jobs));
  return { rerender: (list: Job[]) => result.rerender(view(list)) };
}

describe("stored pack-order presets", () => {
  const valid: PackPreset = { name: "건축", order: ["vanilla", "file/a.zip"] };
  it.each([
    ["17 presets", Array.from({ length: 17 }, (_, i) => ({ name: `p${i}`, order: [] }))],
    ["a name of 33 characters", [{ name: "x".repeat(33), order: [] }]],
    ["an order entry of 257 characters", [{ name: "p", order: ["y".repeat(257)] }]],
    ["a blank name", [{ name: "  ", order: [] }]],
    ["not a list", { name: "p", order: [] }],
  ])("%s is refused", (_, stored) => {
    localStorage.setItem(presetsKey("a", "1.21.1"), JSON.stringify(stored));
    expect(() => readPresets("a", "1.21.1")).toThrow("저장된 순서 프리셋을 읽지 못했습니다.");
  });

  it("text that is not JSON is refused; none stored is an empty list; 16 valid presets are read", () => {
    localStorage.setItem(presetsKey("a", "1.21.1"), "{");
    expect(() => readPresets("a", "1.21.1")).toThrow("저장된 순서 프리셋을 읽지 못했습니다.");
    expect(readPresets("a", "1.20.1")).toEqual([]);
    const sixteen = Array.from({ length: 16 }, (_, i) => ({ ...valid, name: `p${i}` }));
    localStorage.setItem(presetsKey("a", "1.21.1"), JSON.stringify(sixteen));
    expect(readPresets("a", "1.21.1")).toHaveLength(16);
  });

  it("a name is saved trimmed, once, and never past 16", () => {
    const saved = withPreset([], "  건축  ", ["vanilla"]);
    expect(saved).toEqual([{ name: "건축", order: ["vanilla"] }]);
    expect(saveCheck(saved, " 건축 ")).toEqual({ allowed: false, reason: "이미 있는 이름입니다." });
    expect(saveCheck(saved, "   ")).toEqual({ allowed: false, reason: "" });
    expect(saveCheck(saved, "PvP")).toEqual({ allowed: true, reason: "" });
    const full = Array.from({ length: 16 }, (_, i) => ({ name: `p${i}`, order: [] }));
    expect(saveCheck(full, "new")).toEqual({ allowed: false, reason: "최대 16개까지 저장할 수 있습니다." });
  });

  it("an order reads highest priority first without the game's file mark", () => {
    expect(shownOrder(["vanilla", "file/a.zip", "file/b.zip"])).toEqual(["b.zip", "a.zip", "vanilla"]);
  });
});

describe("browse shortcuts and the library", () => {
  it("shaders offer six shortcuts, resource packs four, whatever is stored", () => {
    localStorage.setItem(discoveryKey("resourcepacks"), JSON.stringify({ hidden: ["low", "nope"], record: false }));
    const stored = readDiscovery("resourcepacks");
    expect(stored).toEqual({ hidden: ["low"], record: false });
    expect(shownShortcuts("resourcepacks", stored.hidden).map((s) => s.id)).toEqual(["popular", "new", "updated", "followed"]);
    expect(shownShortcuts("shaderpacks", [])).toHaveLength(6);
    expect(shownShortcuts("shaderpacks", ["new"]).map((s) => s.id)).toEqual(["popular", "updated", "followed", "low", "potato"]);
  });

  it("the 201st favourite is refused and an unreadable list is left as it is", () => {
    const full = Array.from({ length: 200 }, (_, i) => ({ project_id: `p${i}`, title: `t${i}` }));
    localStorage.setItem(favoritesKey("shaderpacks"), JSON.stringify(full));
    expect(() => toggleFavorite("shaderpacks", { project_id: "new", title: "n" })).toThrow(
      "즐겨찾기가 200개에 도달했습니다. 기존 항목을 하나 지운 뒤 다시 시도해 주세요.",
    );
    expect(toggleFavorite("shaderpacks", { project_id: "p0", title: "t0" })).toHaveLength(199);
    localStorage.setItem(favoritesKey("resourcepacks"), "[broken");
    expect(() => toggleFavorite("resourcepacks", { project_id: "x", title: "x" })).toThrow(LibraryError);
    expect(localStorage.getItem(favoritesKey("resourcepacks"))).toBe("[broken");
  });
});

describe("the job the panel follows", () => {
  it.each([
    ["a started job not yet listed", null, "j2", true],
    ["an older job listed, the started one not", job({ id: "j1", status: "completed" }), "j2", true],
    ["the started job listed and running", job({ id: "j2" }), null, true],
    ["the newest job cancelled", job({ status: "cancelled" }), null, false],
  ])("%s", (_, newest, remembered, busy) => {
    expect(jobBusy(newest, remembered)).toBe(busy);
  });

  it("the remembered id is dropped once the snapshot lists it as the newest", () => {
    expect(keptRemembered(job({ id: "j1" }), "j2")).toBe("j2");
    expect(keptRemembered(job({ id: "j2" }), "j2")).toBeNull();
  });

  const start = { text: "시작했습니다", jobId: "j2" };
  it.each([
    ["the start's job not yet listed", start, [], null, "시작했습니다"],
    ["the start's job running", start, [job({ id: "j2" })], null, "시작했습니다"],
    ["the start's job ended before its reply", start, [job({ id: "j2", status: "failed" })], null, ""],
    ["the start's job shown as the outcome", start, [], job({ id: "j2", status: "failed" }), ""],
    ["another job's outcome", start, [job({ id: "j2" })], job({ id: "j1", status: "failed" }), "시작했습니다"],
    ["a notice of no job", { text: "옮겼습니다" }, [job({ id: "j2", status: "failed" })], null, "옮겼습니다"],
  ])("the start's banner: %s", (_, notice, jobs, outcome, shown) => {
    expect(shownNotice(notice, jobs, outcome)).toBe(shown);
  });
});

describe("the panel", () => {
  it("lists the files, switches one and moves one to the archive and back", async () => {
    renderPanel();
    await settle();
    expect(screen.getByText("2.0 KiB · 사용 가능")).toBeTruthy();
    expect(screen.getByText("10 B · 비활성 파일")).toBeTruthy();
    expect(screen.getByText(/ZIP은 압축을 풀거나 실행하지 않습니다\.$/)).toBeTruthy();

    fakeShell.handlers.set("toggle_resource", () => null);
    fireEvent.click(button("faithful.zip 비활성화"));
    await settle();
    expect(callsOf("toggle_resource")).toEqual([{ id: "a", kind: "resourcepacks", name: "faithful.zip" }]);
    expect(callsOf("resource_inventory")).toHaveLength(2);

    fakeShell.handlers.set("archive_resource", () => null);
    fireEvent.click(button("faithful.zip 보관 이동"));
    const dialog = screen.getByRole("group", { name: "파일 이동 확인" });
    expect(within(dialog).getByText("faithful.zip")).toBeTruthy();
    expect(button("확인 후 보관 이동").disabled).toBe(true);
    fireEvent.click(screen.getByLabelText("파일 이동을 확인했습니다."));
    fireEvent.click(button("확인 후 보관 이동"));
    await settle();
    expect(callsOf("archive_resource")).toEqual([{ id: "a", kind: "resourcepacks", name: "faithful.zip", accepted: true }]);
    expect(screen.getByText("파일 이동을 마쳤습니다.")).toBeTruthy();

    fakeShell.handlers.set("restore_resource", () => {
      throw "같은 이름의 파일이 있습니다. 기존 파일은 보존했습니다.";
    });
    fireEvent.click(button("보관함"));
    fireEvent.click(button("kept.zip 복원"));
    fireEvent.click(screen.getByLabelText("파일 이동을 확인했습니다."));
    fireEvent.click(button("확인 후 복원"));
    await settle();
    expect(callsOf("restore_resource")).toEqual([
      { id: "a", kind: "resourcepacks", name: "kept.zip", key: "00000000-0000-4000-8000-000000000001", accepted: true },
    ]);
    expect(within(screen.getByRole("group", { name: "파일 이동 확인" })).getByText("같은 이름의 파일이 있습니다. 기존 파일은 보존했습니다.")).toBeTruthy();
  });

  it("a card's review plans the newest release and the add is followed until its job ends", async () => {
    const view = renderPanel("resourcepacks", [], true);
    await settle();
    expect(screen.getByText("제작자 정보 없음 · 다운로드 1,234 · 업데이트 정보 없음")).toBeTruthy();
    expect(screen.getByText("제작자 등록 버전: 1.20, 1.20.1, 1.20.2, 1.20.4, 1.21 · 실제 게임 호환 미검증")).toBeTruthy();
    expect(screen.getByText("1 / 1")).toBeTruthy();

    fakeShell.handlers.set("plan_resource", () => ({
      id: "plan1",
      title: "Faithful",
      version: "2.0",
      file_name: "faithful.zip",
      bytes: 3000,
      required_dependencies: 2,
      sha256: null,
    }));
    fireEvent.click(button("Faithful 설치 내용 확인"));
    await settle();
    expect(callsOf("plan_resource")).toEqual([{ id: "a", kind: "resourcepacks", projectId: "PackP", minecraft: "1.21.1" }]);
    expect(screen.getByText("설치 대상: 야생 · Minecraft 1.21.1")).toBeTruthy();
    expect(screen.getByText("2.0 · faithful.zip · 2.9 KiB")).toBeTruthy();
    expect(screen.getByText("제작자가 필수로 등록한 의존성이 2개 있습니다. 의존 파일은 자동 설치하지 않습니다.")).toBeTruthy();
    expect(screen.queryByText("파일 SHA-256")).toBeNull();

    fakeShell.handlers.set("install_resource", () => "j2");
    fireEvent.click(screen.getByLabelText("추가할 파일과 적용 범위를 확인했습니다."));
    fireEvent.click(button("확인 후 추가"));
    await settle();
    expect(callsOf("install_resource")).toEqual([{ planId: "plan1", accepted: true }]);
    expect(screen.getByText(/리소스 다운로드를 시작하는 중입니다…/)).toBeTruthy();
    expect(button("Faithful 설치 내용 확인").disabled).toBe(true);

    view.rerender([job({ id: "j2", status: "cancelling" })]);
    await settle();
    expect(screen.getByText(/리소스 파일 준비·검증 중 25%/)).toBeTruthy();
    expect(button("다운로드 취소").disabled).toBe(true);

    const reads = callsOf("resource_inventory").length;
    view.rerender([job({ id: "j2", status: "cancelled" })]);
    await settle();
    expect(screen.queryByRole("button", { name: "다운로드 취소" })).toBeNull();
    expect(callsOf("resource_inventory").length).toBe(reads + 1);
    expect(button("Faithful 설치 내용 확인").disabled).toBe(false);
  });

  it("an add for another instance chosen in the detail shows no job here and names that instance", async () => {
    fakeShell.handlers.set("resource_detail", (args) => ({
      title: "Faithful",
      minecraft: "1.21.1",
      license: "MIT",
      body: "",
      gallery: [],
      versions: [
        { id: `v-${args.id}`, number: "2.0", channel: "release", published: "2024-05-01T00:00:00Z", file_name: "f.zip", bytes: 10, loaders: ["minecraft"], game_versions: ["1.21.1"], dependencies: [] },
      ],
    }));
    fakeShell.handlers.set("plan_resource", () => ({ id: "plan2", title: "Faithful", version: "2.0", file_name: "f.zip", bytes: 10, required_dependencies: 0, sha256: "ab".repeat(32) }));
    fakeShell.handlers.set("install_resource", () => "j9");
    renderPanel("resourcepacks", [], true);
    await settle();
    fireEvent.click(button("Faithful 상세 보기"));
    await settle();
    fireEvent.change(screen.getByLabelText("설치 대상 인스턴스"), { target: { value: "b" } });
    await settle();
    fireEvent.click(button("선택한 버전 설치 검토"));
    await settle();
    expect(callsOf("plan_resource")).toEqual([{ id: "b", kind: "resourcepacks", projectId: "PackP", versionId: "v-b", minecraft: "1.21.1" }]);
    expect(screen.getByText("파일 SHA-256")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("추가할 파일과 적용 범위를 확인했습니다."));
    fireEvent.click(button("확인 후 추가"));
    await settle();
    expect(screen.getByText("건축에 리소스 추가 작업을 시작했습니다. 다운로드 화면에서 진행 상태를 확인할 수 있습니다.")).toBeTruthy();
    expect(screen.queryByText(/리소스 다운로드를 시작하는 중입니다/)).toBeNull();
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("a shortcut searches without text and is marked; a hidden one is stored and goes away", async () => {
    renderPanel("shaderpacks", [], true);
    await settle();
    const bar = screen.getByRole("toolbar", { name: "검색 없이 둘러보기" });
    expect(within(bar).getAllByRole("button")).toHaveLength(6);
    fireEvent.click(within(bar).getByRole("button", { name: "매우 낮은 부하" }));
    await settle();
    expect(callsOf("search_resources").at(-1)).toMatchObject({ id: "a", kind: "shaderpacks", query: "", sort: "downloads", category: "potato", offset: 0 });
    expect(within(bar).getByRole("button", { name: "매우 낮은 부하" }).getAttribute("aria-pressed")).toBe("true");
    expect(within(bar).getByRole("button", { name: "인기 콘텐츠" }).getAttribute("aria-pressed")).toBe("false");

    fireEvent.click(screen.getByLabelText("최신 업로드"));
    expect(within(bar).queryByRole("button", { name: "최신 업로드" })).toBeNull();
    expect(JSON.parse(localStorage.getItem(discoveryKey("shaderpacks"))!)).toEqual({ hidden: ["new"], record: true });
  });

  it("an opened detail is recorded as recently viewed unless recording is off", async () => {
    fakeShell.handlers.set("resource_detail", () => ({ title: "Faithful", minecraft: "1.21.1", license: "", body: "", gallery: [], versions: [] }));
    renderPanel("resourcepacks", [], true);
    await settle();
    fireEvent.click(button("Faithful 상세 보기"));
    await settle();
    fireEvent.click(button("확인 창 닫기"));
    fireEvent.click(button("최근 본 콘텐츠"));
    expect(screen.getByText("Faithful")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("최근 본 기록 저장"));
    fireEvent.click(button("최근 본 기록 지우기"));
    expect(screen.getByText("최근 본 항목이 없습니다.")).toBeTruthy();
    fireEvent.click(button("Modrinth에서 찾기"));
    await settle();
    fireEvent.click(button("Faithful 상세 보기"));
    await settle();
    fireEvent.click(button("확인 창 닫기"));
    fireEvent.click(button("최근 본 콘텐츠"));
    expect(screen.getByText("최근 본 항목이 없습니다.")).toBeTruthy();
  });

  it("a shared environment only lists: every change is disabled", async () => {
    const shared = { ...instance, environment: { mode: "integrated", source_instance_id: null, shares: [], acknowledged: true } } as InstanceRecord;
    renderPanel("shaderpacks", [], false, shared);
    await settle();
    expect(screen.getByText("통합·공유 환경은 목록만 확인할 수 있습니다. 변경하려면 분리 환경을 사용해 주세요.")).toBeTruthy();
    expect(button("ZIP 파일 추가").disabled).toBe(true);
    expect(button("faithful.zip 비활성화").disabled).toBe(true);
    expect(screen.queryByRole("button", { name: "순서 프리셋" })).toBeNull();
    expect(screen.getByText(/^셰이더를 사용하려면 호환되는 Iris 또는 OptiFine이 필요합니다\./)).toBeTruthy();
  });
});

describe("the order presets dialog", () => {
  const selection = { order: ["vanilla", "file/faithful.zip"], revision: "r1", unavailable: [] };
  const openDialog = async () => {
    renderPanel();
    await settle();
    fireEvent.click(button("순서 프리셋"));
    await settle();
  };

  beforeEach(() => {
    fakeShell.handlers.set("resource_pack_selection", () => selection);
  });

  it("a stored list it cannot read offers only to look again", async () => {
    localStorage.setItem(presetsKey("a", "1.21.1"), JSON.stringify([{ name: "x".repeat(33), order: [] }]));
    await openDialog();
    expect(screen.getByText("저장된 순서 프리셋을 읽지 못했습니다.")).toBeTruthy();
    expect(callsOf("resource_pack_selection")).toHaveLength(0);
    expect(button("다시 확인")).toBeTruthy();
    expect(screen.queryByText("현재 켜진 팩")).toBeNull();
  });

  it("saves the current order under a trimmed name; the same order cannot be applied", async () => {
    await openDialog();
    expect(screen.getByText("야생 · 1.21.1")).toBeTruthy();
    expect(screen.getAllByRole("listitem").map((li) => li.textContent)).toContain("faithful.zip");
    fireEvent.change(screen.getByLabelText("프리셋 이름"), { target: { value: "  건축 " } });
    fireEvent.click(button("현재 조합 저장"));
    expect(screen.getByText("현재 조합을 저장했습니다.")).toBeTruthy();
    expect(JSON.parse(localStorage.getItem(presetsKey("a", "1.21.1"))!)).toEqual([{ name: "건축", order: selection.order }]);
    fireEvent.change(screen.getByLabelText("프리셋 이름"), { target: { value: "건축" } });
    expect(screen.getByText("이미 있는 이름입니다.")).toBeTruthy();
    expect(button("현재 조합 저장").disabled).toBe(true);

    fireEvent.change(screen.getByLabelText("저장한 조합"), { target: { value: "0" } });
    expect(screen.getByText("현재 설정과 같습니다.")).toBeTruthy();
    expect(button("이 순서로 적용").disabled).toBe(true);
  });

  it("applies a preset with the read revision and reads the order again; a refusal leaves only a new look", async () => {
    localStorage.setItem(presetsKey("a", "1.21.1"), JSON.stringify([{ name: "기본", order: [] }]));
    fakeShell.handlers.set("apply_resource_pack_selection", () => null);
    await openDialog();
    fireEvent.change(screen.getByLabelText("저장한 조합"), { target: { value: "0" } });
    expect(screen.getByText("기본 리소스만 사용")).toBeTruthy();
    expect(screen.getByText(/options\.txt\.varuno-packs\.bak 한 개로 보관합니다\./)).toBeTruthy();
    fireEvent.click(button("이 순서로 적용"));
    await settle();
    expect(callsOf("apply_resource_pack_selection")).toEqual([{ id: "a", revision: "r1", order: [], confirmed: true }]);
    expect(callsOf("resource_pack_selection")).toHaveLength(2);
    expect(screen.getByText("기본 적용 완료 · 다음 실행부터 반영됩니다.")).toBeTruthy();

    fakeShell.handlers.set("apply_resource_pack_selection", () => {
      throw "다른 앱이 옵션을 변경했습니다. 다시 확인해 주세요.";
    });
    fireEvent.change(screen.getByLabelText("저장한 조합"), { target: { value: "0" } });
    fireEvent.click(button("이 순서로 적용"));
    await settle();
    expect(screen.getByText("다른 앱이 옵션을 변경했습니다. 다시 확인해 주세요.")).toBeTruthy();
    expect(screen.queryByText("현재 켜진 팩")).toBeNull();
    expect(button("다시 확인")).toBeTruthy();
  });

  it("deleting a preset asks once more", async () => {
    localStorage.setItem(presetsKey("a", "1.21.1"), JSON.stringify([{ name: "PvP", order: ["vanilla"] }]));
    await openDialog();
    fireEvent.change(screen.getByLabelText("저장한 조합"), { target: { value: "0" } });
    fireEvent.click(button("프리셋 삭제"));
    fireEvent.click(button("프리셋 삭제 확인"));
    expect(screen.getByText("프리셋을 삭제했습니다.")).toBeTruthy();
    expect(JSON.parse(localStorage.getItem(presetsKey("a", "1.21.1"))!)).toEqual([]);
    expect(screen.queryByLabelText("저장한 조합")).toBeNull();
  });
});
