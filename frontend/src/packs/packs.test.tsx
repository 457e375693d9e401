// The modpack tab against a stand-in shell: what a comparison allows and the choices it sends,
// binding and sync, the linked pack's check, unlinking and repair, the file import and the
// export with its save dialog, and a pack plan reviewed by the sheet.
import { fakeShell } from "../test/fakeShell";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { instanceRecord } from "../test/launcherApp";
import type { InstanceRecord } from "../foundation/types";
import type { ModPlan } from "../foundation/modPlan";
import { ModsManagerSheet } from "../mods/ModsManagerSheet";
import { ModpackTab } from "./ModpackTab";
import { comparisonVerdict, exportFormError, packDependencyLine, type PackComparison, type PackLink, type PackSource, type RepairFile } from "./packRecords";

const settle = () => act(async () => {});
const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;
const dialog = (name: string) => screen.getByRole("group", { name });
const argsOf = (name: string) => fakeShell.calls.filter((c) => c.name === name).map((c) => c.args);

const instance = instanceRecord("a", "야생") as unknown as InstanceRecord;

const source = (extra: Partial<PackSource> = {}): PackSource => ({
  id: "src1",
  file_name: "pack.mrpack",
  name: "묶음",
  pack_version: "1.0.0",
  dependencies: { minecraft: "1.21.1", "fabric-loader": "0.16.9" },
  required: ["mods/a.jar"],
  optional: [],
  skipped: [],
  configuration: [],
  ...extra,
});

const comparison = (statuses: string[], extra: Partial<PackComparison> = {}): PackComparison => ({
  id: "cmp1",
  instance_id: "a",
  source_id: "src1",
  name: "묶음",
  pack_version: "1.0.0",
  environment_matches: true,
  items: statuses.map((status, n) => ({ path: `mods/f${n}.jar`, status, local_file: status === "missing" ? null : `f${n}.jar`, bytes: 2048 })),
  extra: [{ file_name: "map.jar", title: "미니맵", enabled: false, bytes: 512 }],
  download_bytes: 4096,
  warnings: [],
  configuration: [{ path: "options.txt", status: "unchanged", bytes: 10 }],
  ...extra,
});

const origin = { project_id: "PACK", version_id: "v1", number: "1.0.0", published: "2024-01-01T00:00:00Z" };
const link = (extra: Partial<PackLink> = {}): PackLink => ({
  auto_check: false,
  configuration: [{ path: "options.txt", sha256: "c".repeat(64) }],
  origin,
  name: "묶음",
  dependencies: { "fabric-loader": "0.16.9", minecraft: "1.21.1" },
  selected_optional: ["mods/o1.jar"],
  files: [{ path: "mods/a.jar", bytes: 2048, sha1: "a".repeat(40), sha512: "b".repeat(128) }],
  linked_at: "2024-05-01T09:00:00Z",
  ...extra,
});

const release = (id: string, number: string, changelog: string) => ({
  id,
  number,
  channel: "release",
  published: "2024-04-01T00:00:00Z",
  changelog,
  bytes: 4096,
});

// A plan as the back end writes it (its stored-only parts left out).
const plan = (action: string, extra: Partial<ModPlan> = {}): ModPlan =>
  ({
    action,
    id: `plan-${action}`,
    instance_id: "a",
    mods: [
      {
        project_id: "PA",
        version_id: "VA",
        title: "A",
        version: "1",
        license: "MIT",
        file_name: "a.jar",
        url: "https://cdn.modrinth.com/data/PA/versions/VA/a.jar",
        sha1: "a".repeat(40),
        sha512: "b".repeat(128),
        bytes: 100,
        already_installed: false,
      },
    ],
    dependency_ids: [],
    warnings: [],
    shared: false,
    replacements: [],
    configuration: [],
    revision: "r1",
    created: 1714550400,
    ...extra,
  }) as ModPlan;

function renderTab(jobs: { id: string; status: string; instance_id: string }[] = []) {
  const onPlanned = vi.fn();
  const view = (list: typeof jobs) => (
    <ModpackTab instance={instance} blocked={false} jobs={list as never} onPlanned={onPlanned} onConfigure={() => {}} />
  );
  const result = render(view(jobs));
  return { onPlanned, rerender: (list: typeof jobs) => result.rerender(view(list)) };
}

beforeEach(() => {
  fakeShell.reset();
  fakeShell.handlers.set("tracked_pack", () => null);
  fakeShell.handlers.set("search_pack_catalog", () => ({ hits: [], offset: 0, total_hits: 0 }));
});

describe("what a comparison allows", () => {
  it.each([
    ["a catalog pack matching fully binds and offers no sync", { origin }, ["matched"], true, true, false, false],
    ["a local file matching fully offers the sync and no binding", {}, ["matched"], true, false, true, true],
    ["a renamed match disables the sync", {}, ["matched", "renamed"], true, false, true, false],
    ["a switched-off match disables the sync", { origin }, ["disabled"], true, false, true, false],
    ["a catalog pack matching in another environment offers neither", { origin }, ["matched"], false, false, false, false],
    ["a different file may be synced", { origin }, ["different", "missing"], true, false, true, true],
  ])("%s", (_, from, statuses, environment, bindable, offersSync, syncAllowed) => {
    const verdict = comparisonVerdict(from, comparison(statuses, { environment_matches: environment }));
    expect([verdict.bindable, verdict.offersSync, offersSync ? verdict.syncAllowed : false]).toEqual([bindable, offersSync, syncAllowed]);
  });

  it("a settings file that would change makes a matching catalog pack a sync", () => {
    const verdict = comparisonVerdict({ origin }, comparison(["matched"], { configuration: [{ path: "options.txt", status: "replace", bytes: 3 }] }));
    expect([verdict.bindable, verdict.offersSync]).toEqual([false, true]);
  });
});

describe("the comparison", () => {
  it("sends the ticked optional files, shows the counts and the note, and hands the sync plan over", async () => {
    fakeShell.handlers.set("choose_pack_import", () => source({ required: [], optional: ["mods/o1.jar", "mods/o2.jar"] }));
    const { onPlanned } = renderTab();
    await settle();
    fireEvent.click(button("비교할 모드팩 선택"));
    await settle();
    expect(screen.getByText("pack.mrpack · 필수 0개 / 선택 2개")).toBeTruthy();
    // Only optional files and none ticked: nothing to compare.
    expect(button("설치 상태 비교").disabled).toBe(true);
    fireEvent.click(screen.getByLabelText("o2.jar"));
    expect(button("설치 상태 비교").disabled).toBe(false);

    fakeShell.handlers.set("compare_pack", () => comparison(["matched", "renamed", "missing", "different", "disabled"]));
    fireEvent.click(button("설치 상태 비교"));
    await settle();
    expect(argsOf("compare_pack")).toEqual([{ id: "a", sourceId: "src1", optional: ["mods/o2.jar"] }]);
    const shown = dialog("모드팩 차이 미리보기");
    expect(within(shown).getByText("누락 1개 · 내용 다름 1개 · 꺼짐 1개")).toBeTruthy();
    expect(within(shown).getByText("야생 · Minecraft 1.21.1 / Fabric")).toBeTruthy();
    expect(within(shown).getByText("꺼진 파일·이름이 다른 일치 파일은 설치된 모드에서 먼저 확인하세요. 자동으로 켜거나 이름을 바꾸지 않습니다.")).toBeTruthy();
    expect(within(shown).getByText("미니맵 · map.jar (꺼짐)")).toBeTruthy();
    expect(within(shown).getByText("내용 일치·이름 다름")).toBeTruthy();
    expect(within(shown).getByText("설치 파일 없음 · 2.0 KiB")).toBeTruthy();
    expect(button("팩 지정 버전 변경 확인").disabled).toBe(true);
    expect(screen.queryByRole("button", { name: "팩 추적 연결" })).toBeNull();

    // A change of the ticks drops the comparison.
    fireEvent.click(screen.getByLabelText("o1.jar"));
    expect(screen.queryByRole("group", { name: "모드팩 차이 미리보기" })).toBeNull();

    fakeShell.handlers.set("compare_pack", () => comparison(["matched", "different"]));
    fakeShell.handlers.set("plan_pack_sync", () => plan("sync"));
    fireEvent.click(button("설치 상태 비교"));
    await settle();
    expect(argsOf("compare_pack")[1]).toEqual({ id: "a", sourceId: "src1", optional: ["mods/o2.jar", "mods/o1.jar"] });
    fireEvent.click(button("팩 지정 버전 변경 확인"));
    await settle();
    expect(argsOf("plan_pack_sync")).toEqual([{ id: "a", comparisonId: "cmp1" }]);
    expect(onPlanned).toHaveBeenCalledWith(plan("sync"), button("설치 상태 비교"));
    expect(screen.queryByRole("group", { name: "모드팩 차이 미리보기" })).toBeNull();
  });

  it("a matching catalog release is bound after the tick and the linked panel reloads", async () => {
    fakeShell.handlers.set("search_pack_catalog", () => ({
      hits: [{ project_id: "PACK", title: "묶음", author: "팩 제작자", description: "모험 팩" }],
      offset: 0,
      total_hits: 1,
    }));
    fakeShell.handlers.set("mod_catalog_detail", () => ({
      title: "묶음",
      minecraft: "1.21.1",
      loader: "fabric",
      license: "MIT",
      body: "",
      gallery: [],
      versions: [{ id: "v1", number: "1.0.0", channel: "release", published: "2024-01-01", file_name: "p.mrpack", bytes: 10, loaders: ["fabric"], game_versions: ["1.21.1"], dependencies: [] }],
    }));
    fakeShell.handlers.set("inspect_catalog_pack", () => source({ origin }));
    fakeShell.handlers.set("compare_pack", () => comparison(["matched"]));
    fakeShell.handlers.set("bind_tracked_pack", () => link());
    renderTab();
    await settle();
    fireEvent.click(screen.getByText("Modrinth에서 모드팩 찾기 · 다른 버전 비교"));
    const details = document.querySelector("details.pack-catalog") as HTMLDetailsElement;
    details.open = true;
    fireEvent(details, new Event("toggle"));
    await settle();
    expect(screen.getByText("검색 결과 1개")).toBeTruthy();
    expect(screen.getByText("팩 제작자 · 모험 팩")).toBeTruthy();
    fireEvent.click(button("묶음 버전 보기"));
    await settle();
    fireEvent.click(button("팩 다운로드·검증 후 비교 준비"));
    await settle();
    expect(argsOf("inspect_catalog_pack")).toEqual([{ id: "a", projectId: "PACK", versionId: "v1" }]);
    expect(screen.getByText("묶음 1.0.0 선택됨. 아래에서 설치 상태를 비교하세요.")).toBeTruthy();

    fireEvent.click(button("설치 상태 비교"));
    await settle();
    expect(screen.queryByRole("button", { name: "팩 지정 버전 변경 확인" })).toBeNull();
    expect(button("팩 추적 연결").disabled).toBe(true);
    fireEvent.click(screen.getByLabelText("일치하는 이 팩을 추적 기준으로 연결합니다."));
    fakeShell.handlers.set("tracked_pack", () => link());
    fireEvent.click(button("팩 추적 연결"));
    await settle();
    expect(argsOf("bind_tracked_pack")).toEqual([{ id: "a", comparisonId: "cmp1", accepted: true }]);
    expect(argsOf("tracked_pack").length).toBe(2);
    expect(screen.getByText("묶음 · 기준 버전 1.0.0")).toBeTruthy();
  });

  it("a failed comparison opens the error dialog with the back end's sentence", async () => {
    fakeShell.handlers.set("choose_pack_import", () => source());
    fakeShell.handlers.set("compare_pack", () => {
      throw "모드팩 확인이 만료되었습니다. 파일을 다시 선택해 주세요.";
    });
    renderTab();
    await settle();
    fireEvent.click(button("비교할 모드팩 선택"));
    await settle();
    fireEvent.click(button("설치 상태 비교"));
    await settle();
    const alert = screen.getByRole("alertdialog");
    expect(within(alert).getByText("모드팩을 비교하지 못했습니다")).toBeTruthy();
    expect(within(alert).getByText("모드팩 확인이 만료되었습니다. 파일을 다시 선택해 주세요.")).toBeTruthy();
  });
});

describe("the linked pack", () => {
  it("an automatic link checks at once; a candidate without a newer release still offers its comparison with the chosen optional files", async () => {
    fakeShell.handlers.set("tracked_pack", () => link({ auto_check: true }));
    fakeShell.handlers.set("check_tracked_pack", () => ({
      link: link(),
      available: false,
      candidate: release("v2", "1.1.0", "버그 수정"),
      changed_files: 2,
      checked_at: "2024-05-01T10:00:00+00:00",
    }));
    fakeShell.handlers.set("inspect_catalog_pack", () => source({ id: "src2", pack_version: "1.1.0", optional: ["mods/o1.jar", "mods/o3.jar"], origin }));
    fakeShell.handlers.set("compare_pack", () => comparison(["matched"]));
    renderTab();
    await settle();
    expect(argsOf("check_tracked_pack")).toEqual([{ id: "a" }]);
    expect(screen.getByText("연결한 기준보다 새로 게시된 호환 정식 버전이 없습니다.")).toBeTruthy();
    expect(screen.getByText(/^기준과 달라졌거나 없는 파일 2개 · 확인 /)).toBeTruthy();
    expect(screen.getByText("버그 수정")).toBeTruthy();
    fireEvent.click(button("새 버전 비교 준비"));
    await settle();
    expect(argsOf("inspect_catalog_pack")).toEqual([{ id: "a", projectId: "PACK", versionId: "v2" }]);
    expect(screen.getByText("묶음 1.1.0")).toBeTruthy();
    fireEvent.click(button("설치 상태 비교"));
    await settle();
    expect(argsOf("compare_pack")).toEqual([{ id: "a", sourceId: "src2", optional: ["mods/o1.jar"] }]);
  });

  it("a newer release is named; the switch keeps the returned link; unlinking needs the tick and drops the link", async () => {
    fakeShell.handlers.set("tracked_pack", () => link());
    fakeShell.handlers.set("check_tracked_pack", () => ({
      link: link(),
      available: true,
      candidate: release("v2", "1.1.0", ""),
      changed_files: 0,
      checked_at: "2024-05-01T10:00:00+00:00",
    }));
    fakeShell.handlers.set("automatic_tracked_pack", (args) => link({ auto_check: args.enabled as boolean }));
    fakeShell.handlers.set("unlink_tracked_pack", () => null);
    renderTab();
    await settle();
    expect(argsOf("check_tracked_pack")).toEqual([]);
    fireEvent.click(button("팩 새 버전 확인"));
    await settle();
    expect(screen.getByText("새 정식 버전: 1.0.0 → 1.1.0")).toBeTruthy();
    expect(screen.getByText("등록된 변경사항이 없습니다.")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("이 화면을 열 때 새 버전 자동 확인"));
    await settle();
    expect(argsOf("automatic_tracked_pack")).toEqual([{ id: "a", enabled: true }]);
    expect((screen.getByLabelText("이 화면을 열 때 새 버전 자동 확인") as HTMLInputElement).checked).toBe(true);

    fireEvent.click(button("팩 추적 해제"));
    expect(button("확인 후 추적 해제").disabled).toBe(true);
    fireEvent.click(screen.getByLabelText("팩 추적 해제를 확인했습니다."));
    fireEvent.click(button("확인 후 추적 해제"));
    await settle();
    expect(argsOf("unlink_tracked_pack")).toEqual([{ id: "a", accepted: true }]);
    expect(screen.queryByText("묶음 · 기준 버전 1.0.0")).toBeNull();
    expect(screen.queryByRole("group", { name: "팩 추적 해제" })).toBeNull();
  });

  it("a change of the instance's mod job reloads the link", async () => {
    const { rerender } = renderTab([]);
    await settle();
    rerender([{ id: "j1", status: "running", instance_id: "mods:a" }]);
    await settle();
    rerender([{ id: "j1", status: "running", instance_id: "mods:a" }, { id: "j2", status: "running", instance_id: "mods:b" }]);
    await settle();
    rerender([{ id: "j1", status: "completed", instance_id: "mods:a" }]);
    await settle();
    expect(argsOf("tracked_pack").length).toBe(3);
  });
});

describe("the repair", () => {
  const files: RepairFile[] = [
    { name: "ok.jar", status: "matched", bytes: 1, local_sha512: "e0", expected_sha512: "e0" },
    { name: "gone.jar", status: "missing", bytes: 1024, local_sha512: null, expected_sha512: "e1" },
    { name: "bent.jar", status: "damaged", bytes: 2048, local_sha512: "l2", expected_sha512: "e2" },
    { name: "held.jar", status: "pinned", bytes: 5, local_sha512: "l3", expected_sha512: "e3" },
  ];

  async function inspect(answer: RepairFile[]) {
    fakeShell.handlers.set("tracked_pack", () => link());
    fakeShell.handlers.set("inspect_pack_repair", () => answer);
    fakeShell.handlers.set("plan_pack_repair", () => plan("repair"));
    const rendered = renderTab();
    await settle();
    fireEvent.click(button("누락·손상 파일 검사"));
    await settle();
    return rendered;
  }

  it("missing files start ticked, a damaged one is added by hand, and the plan carries both digests", async () => {
    const { onPlanned } = await inspect(files);
    expect(screen.getByText("4개 검사 · 일치 1개")).toBeTruthy();
    expect(screen.getByText("held.jar · 고정한 모드 보존")).toBeTruthy();
    expect(screen.getByText("복구 대상 1개 · 파일 용량 1.0 KiB")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("bent.jar · 내용 변경 또는 손상 · 2.0 KiB"));
    expect(screen.getByText("복구 대상 2개 · 파일 용량 3.0 KiB")).toBeTruthy();
    fireEvent.click(button("선택 파일 복구 검토"));
    await settle();
    expect(argsOf("plan_pack_repair")).toEqual([
      {
        id: "a",
        selected: [
          { name: "gone.jar", local_sha512: null, expected_sha512: "e1" },
          { name: "bent.jar", local_sha512: "l2", expected_sha512: "e2" },
        ],
      },
    ]);
    expect(onPlanned.mock.calls[0][0]).toEqual(plan("repair"));
  });

  it("with nothing missing nothing starts ticked", async () => {
    await inspect([files[0], files[2]]);
    expect((screen.getByLabelText("bent.jar · 내용 변경 또는 손상 · 2.0 KiB") as HTMLInputElement).checked).toBe(false);
    expect(button("선택 파일 복구 검토").disabled).toBe(true);
  });
});

describe("the file import", () => {
  it.each([
    [{ "fabric-loader": "0.16.9", minecraft: "1.20.1" }, "Minecraft 1.20.1 · Fabric 0.16.9"],
    [{ minecraft: "1.21.1", neoforge: "21.1.77" }, "Minecraft 1.21.1 · NeoForge 21.1.77"],
    [{ forge: "47.3.0", minecraft: "1.20.1" }, "Minecraft 1.20.1 · Forge 47.3.0"],
    [{ minecraft: "1.21.1", "quilt-loader": "0.26.0", "other-thing": "2" }, "Minecraft 1.21.1 · Quilt 0.26.0 · other-thing 2"],
  ])("the dependencies %o read %s", (dependencies, line) => {
    expect(packDependencyLine(dependencies)).toBe(line);
  });

  it("a pack of optional files only is planned once one is ticked; a refusal opens its error dialog", async () => {
    fakeShell.handlers.set("choose_pack_import", () =>
      source({ required: [], optional: ["mods/o1.jar"], skipped: ["mods/server.jar"], configuration: [{ path: "config/a.json", bytes: 20, sha256: "d".repeat(64) }] }),
    );
    const { onPlanned } = renderTab();
    await settle();
    fireEvent.click(button("파일 가져오기"));
    fireEvent.click(button("모드팩 파일 선택"));
    await settle();
    const shown = dialog("가져올 모드팩 확인");
    expect(within(shown).getByText("현재 환경: Minecraft 1.21.1 · fabric 0.16.9", { exact: false })).toBeTruthy();
    expect(within(shown).getByText("Minecraft 1.21.1 · Fabric 0.16.9")).toBeTruthy();
    expect(within(shown).getByText("클라이언트에서 지원하지 않아 제외: server.jar")).toBeTruthy();
    expect(within(shown).getByText("설정 파일 1개")).toBeTruthy();
    expect(button("변경 내용 확인").disabled).toBe(true);
    fireEvent.click(within(shown).getByLabelText("o1.jar"));

    fakeShell.handlers.set("plan_pack_import", () => {
      throw "다른 게임·로더 버전용 모드팩입니다.";
    });
    fireEvent.click(button("변경 내용 확인"));
    await settle();
    expect(within(screen.getByRole("alertdialog")).getByText("모드팩을 가져올 수 없습니다")).toBeTruthy();
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "확인" }));

    fakeShell.handlers.set("plan_pack_import", () => plan("import"));
    fireEvent.click(button("변경 내용 확인"));
    await settle();
    expect(argsOf("plan_pack_import")[1]).toEqual({ id: "a", sourceId: "src1", optional: ["mods/o1.jar"] });
    expect(onPlanned).toHaveBeenCalledWith(plan("import"), button("모드팩 파일 선택"));
    expect(screen.queryByRole("group", { name: "가져올 모드팩 확인" })).toBeNull();
  });
});

describe("the export", () => {
  it.each([
    ["1.0 beta", "모드팩 버전은 영문자·숫자와 . _ + - 만 사용할 수 있습니다."],
    ["", "모드팩 버전을 입력해 주세요."],
    ["1.0.0+build_2-rc", ""],
  ])("the version %j reads %j", (version, refusal) => {
    expect(exportFormError("묶음", version)).toBe(refusal);
  });

  it("a version with a space sends nothing; a cancelled save keeps the plan and asks again", async () => {
    fakeShell.handlers.set("plan_pack_export", () => ({
      id: "exp1",
      name: "야생",
      pack_version: "1.0.0",
      minecraft: "1.21.1",
      loader: "fabric",
      loader_version: "0.16.9",
      files: [{ title: "Sodium", version: "0.6.0", file_name: "sodium.jar", bytes: 300 }],
      omitted: ["m.jar (수동 설치 · 출처 미확인)"],
      warnings: [],
    }));
    let saved: string | null = null;
    fakeShell.handlers.set("save_pack_export", () => saved);
    renderTab();
    await settle();
    fireEvent.click(button("팩 내보내기"));
    expect((screen.getByLabelText("모드팩 이름") as HTMLInputElement).value).toBe("야생");
    fireEvent.change(screen.getByLabelText("모드팩 버전"), { target: { value: "1.0 beta" } });
    fireEvent.click(button("내보낼 내용 확인"));
    await settle();
    expect(argsOf("plan_pack_export")).toEqual([]);
    expect(screen.getByText("모드팩 버전은 영문자·숫자와 . _ + - 만 사용할 수 있습니다.")).toBeTruthy();

    fireEvent.change(screen.getByLabelText("모드팩 버전"), { target: { value: "1.0.0" } });
    fireEvent.click(button("내보낼 내용 확인"));
    await settle();
    expect(argsOf("plan_pack_export")).toEqual([{ id: "a", name: "야생", packVersion: "1.0.0" }]);
    const shown = dialog("모드팩 내보내기 확인");
    expect(within(shown).getByText("Minecraft 1.21.1 · Fabric 0.16.9 · 모드 1개")).toBeTruthy();
    expect(within(shown).getByText("m.jar (수동 설치 · 출처 미확인)")).toBeTruthy();
    expect(button("모드팩 저장 위치 선택").disabled).toBe(true);
    fireEvent.click(screen.getByLabelText("포함할 모드와 제외 항목을 확인했습니다."));
    fireEvent.click(button("모드팩 저장 위치 선택"));
    await settle();
    expect(within(dialog("모드팩 내보내기 확인")).getByText("저장을 취소했습니다. 포함 항목은 그대로 유지됩니다.")).toBeTruthy();
    saved = "/home/me/야생.mrpack";
    fireEvent.click(button("모드팩 저장 위치 선택"));
    await settle();
    expect(argsOf("save_pack_export")).toEqual([
      { planId: "exp1", accepted: true },
      { planId: "exp1", accepted: true },
    ]);
    expect(screen.queryByRole("group", { name: "모드팩 내보내기 확인" })).toBeNull();
    expect(screen.getByText("모드팩을 저장했습니다: /home/me/야생.mrpack")).toBeTruthy();
  });
});

describe("the sheet's review of a pack plan", () => {
  it("an import plan is reviewed with its settings files and applied with install_mods", async () => {
    fakeShell.handlers.set("installed_mods", () => []);
    fakeShell.handlers.set("mod_folder_shared", () => false);
    fakeShell.handlers.set("mod_icons", () => ({}));
    fakeShell.handlers.set("choose_pack_import", () => source());
    fakeShell.handlers.set("plan_pack_import", () =>
      plan("import", { configuration: [{ path: "options.txt", status: "replace", bytes: 12 }] }),
    );
    fakeShell.handlers.set("install_mods", () => "job-1");
    render(<ModsManagerSheet instance={instance} instances={[instance]} jobs={[]} gameRunning={false} initialCategory="modpacks" onConfigure={() => {}} />);
    await settle();
    fireEvent.click(button("파일 가져오기"));
    fireEvent.click(button("모드팩 파일 선택"));
    await settle();
    fireEvent.click(button("변경 내용 확인"));
    await settle();
    const review = dialog("모드팩 적용 확인");
    expect(within(review).getByText("보호 백업 후 모드팩을 가져옵니다")).toBeTruthy();
    expect(within(review).getByText("설정 파일 1개")).toBeTruthy();
    expect(within(review).getByText("· options.txt · 12 B", { exact: false })).toBeTruthy();
    fireEvent.click(screen.getByLabelText("보호 백업과 모드팩·필수 의존성 변경을 확인했습니다."));
    fireEvent.click(button(/백업 후 모드팩 가져오기/));
    await settle();
    expect(argsOf("install_mods")).toEqual([{ planId: "plan-import", accepted: true, sharedAccepted: false }]);
  });
});
