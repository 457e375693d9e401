// The mods manager against a stand-in shell: the installed list and its switches, the update
// selection, the one review and what its confirmation sends, the mod job followed.
import { fakeShell } from "../test/fakeShell";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { instanceRecord } from "../test/launcherApp";
import type { Job } from "../foundation/types";
import type { InstanceRecord } from "../foundation/types";
import { ModsManagerSheet } from "./ModsManagerSheet";
import { planKind, updateSelection, type InstalledMod, type ModPlan } from "./modPlans";

const settle = () => act(async () => {});
const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;

const catalogMod = (n: number, extra: Partial<InstalledMod> = {}): InstalledMod => ({
  file_name: `mod${n}.jar`,
  project_id: `P${n}`,
  version_id: `v${n}`,
  title: `모드${n}`,
  version: "1.0",
  ...extra,
});

let installed: InstalledMod[];
function answerList(shared = false) {
  fakeShell.handlers.set("installed_mods", () => installed);
  fakeShell.handlers.set("mod_folder_shared", () => shared);
  fakeShell.handlers.set("mod_icons", () => ({}));
  fakeShell.handlers.set("mod_update_policy", () => ({ global: "stable", instance: null, projects: {} }));
  fakeShell.handlers.set("search_mods", () => ({ hits: [], offset: 0, total_hits: 0 }));
}

function renderSheet(loader = "fabric", jobs: Job[] = [], category = "updates") {
  const instance = { ...instanceRecord("a", "야생"), loader } as unknown as InstanceRecord;
  const view = (list: Job[]) => (
    <ModsManagerSheet instance={instance} instances={[instance]} jobs={list} gameRunning={false} initialCategory={category} onConfigure={() => {}} />
  );
  const result = render(view(jobs));
  return { rerender: (list: Job[]) => result.rerender(view(list)) };
}

beforeEach(() => {
  fakeShell.reset();
  installed = [catalogMod(1), { file_name: "hand.jar", title: "손수", version: "0.1", enabled: false }];
  answerList();
});

describe("the installed tab", () => {
  it("an entry without `enabled` is on; a hand-installed one has no pin, check or policy; the switch is confirmed", async () => {
    renderSheet();
    await settle();
    expect(screen.getByRole("button", { name: /설치된 모드 \(2\)/ })).toBeTruthy();
    expect(screen.getByText("1.0 · Modrinth · 켜짐")).toBeTruthy();
    expect(screen.getByText("0.1 · 수동 설치 · 꺼짐")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "손수 버전 고정" })).toBeNull();
    expect(screen.queryByRole("button", { name: "손수 업데이트 확인" })).toBeNull();
    expect(screen.queryByLabelText("손수 업데이트 정책")).toBeNull();
    expect(screen.getByText("수동 파일은 제작자 안내에서 업데이트를 확인하세요.")).toBeTruthy();

    fakeShell.handlers.set("toggle_mod", () => null);
    fireEvent.click(button("모드1 끄기"));
    const dialog = screen.getByRole("group", { name: "모드 상태 변경 확인" });
    expect(within(dialog).getByText("모드1 끄기")).toBeTruthy();
    installed = [catalogMod(1, { enabled: false }), installed[1]];
    fireEvent.click(button("확인 후 끄기"));
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "toggle_mod")?.args).toEqual({ id: "a", fileName: "mod1.jar", enabled: false, sharedAccepted: false });
    expect(screen.getByText("모드1 모드를 껐습니다.")).toBeTruthy();
    expect(button("모드1 켜기")).toBeTruthy();
  });

  it("names that are not UTF-8 and show alike are rows and icons of their own", async () => {
    const shown = "caf\uFFFD.jar";
    const unreadable = { file_name: shown, title: "모드 파일 이름을 읽을 수 없습니다.", version: "수동 설치" };
    installed = [
      { ...unreadable, entry: "bytes:Y2Fm6S5qYXI=" },
      { ...unreadable, entry: "bytes:Y2Fm6C5qYXI=" },
      { ...unreadable, entry: shown },
    ];
    const icon = (n: number) => `data:image/png;base64,AAA${n}`;
    fakeShell.handlers.set("mod_icons", () => ({ "file:bytes:Y2Fm6S5qYXI=": icon(1), "file:bytes:Y2Fm6C5qYXI=": icon(2), [`file:${shown}`]: icon(3) }));
    renderSheet();
    await settle();
    await settle();
    const rows = () => Array.from(document.querySelectorAll(".installed-row"));
    expect(rows()).toHaveLength(3);
    const pictures = rows().map((r) => r.querySelector("img")?.getAttribute("src"));
    expect(new Set(pictures)).toEqual(new Set([icon(1), icon(2), icon(3)]));
  });

  it("a shared folder asks for the second confirmation before a switch", async () => {
    answerList(true);
    renderSheet();
    await settle();
    fireEvent.click(button("손수 켜기"));
    expect(button("확인 후 켜기").disabled).toBe(true);
    fireEvent.click(screen.getByLabelText("공유 중인 다른 환경의 모드 상태도 변경됨을 확인했습니다."));
    expect(button("확인 후 켜기").disabled).toBe(false);
  });

  it("65 selected updates cannot be reviewed together; 64 can", () => {
    const results = (n: number) =>
      Object.fromEntries(Array.from({ length: n }, (_, i) => [`m${i}.jar`, { info: { current_version: "1", latest_version: "2", version_id: `v${i}`, available: true } }]));
    expect(updateSelection(results(65), new Set()).reviewable).toBe(false);
    expect(updateSelection(results(65), new Set(["m0.jar"])).reviewable).toBe(true);
    expect(updateSelection(results(2), new Set(["m0.jar", "m1.jar"])).reviewable).toBe(false);
    expect(updateSelection({ "x.jar": { info: { current_version: "1", latest_version: "2", version_id: "v", available: true }, error: "실패" } }, new Set()).candidates).toEqual([]);
  });

  it("a notify-only update is locked and not a candidate; the selection is what the review is asked for", async () => {
    installed = Array.from({ length: 5 }, (_, i) => catalogMod(i));
    fakeShell.handlers.set("check_mod_updates", () =>
      installed.map((m, i) => ({
        file_name: m.file_name,
        info: { current_version: "1.0", latest_version: "2.0", version_id: `n${i}`, available: true, install_allowed: i !== 4, channel: "release" },
        error: null,
        skipped: null,
      })),
    );
    renderSheet();
    await settle();
    fireEvent.click(button("전체 업데이트 확인"));
    await settle();
    expect(screen.getByText(/업데이트 선택 4 \/ 4개/)).toBeTruthy();
    expect(screen.getByText("알림만 받기 정책에 따라 설치가 잠겨 있습니다.")).toBeTruthy();
    expect(screen.queryByLabelText("모드4 일괄 업데이트 선택")).toBeNull();
    fireEvent.click(button("업데이트 선택 해제"));
    expect(screen.getByText(/업데이트 선택 0 \/ 4개/)).toBeTruthy();
    expect(button("확인된 업데이트 함께 검토").disabled).toBe(true);
    fireEvent.click(screen.getByLabelText("모드3 일괄 업데이트 선택"));
    expect(button("확인된 업데이트 함께 검토").disabled).toBe(false);
    fakeShell.handlers.set("plan_mod_updates", () => ({ id: "u1", action: "update", mods: [], warnings: [], shared: false, replacements: [] }));
    fireEvent.click(button("확인된 업데이트 함께 검토"));
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "plan_mod_updates")?.args).toEqual({ id: "a", choices: [{ file_name: "mod3.jar", version_id: "n3" }] });
    fireEvent.click(button("취소"));
    fireEvent.click(button("업데이트 모두 선택"));
    expect(screen.getByText(/업데이트 선택 4 \/ 4개/)).toBeTruthy();
  });

  it("with the loader vanilla, adding a JAR only explains the loader", async () => {
    renderSheet("vanilla");
    await settle();
    fireEvent.click(button(/JAR 파일 추가/));
    await settle();
    expect(screen.getAllByText("JAR을 추가하려면 인스턴스 설정에서 Fabric·Forge·NeoForge를 먼저 선택해 주세요.").length).toBeGreaterThan(0);
    expect(fakeShell.namesCalled()).not.toContain("choose_local_mods");
    expect(screen.getByRole("alertdialog")).toBeTruthy();
  });

  it.each(["failed", "completed"])("a sheet opened after a mod job %s shows nothing of it: it is not this opening's", async (status) => {
    const old: Job = { id: "j1", instance_id: "mods:a", status, phase: "", created_at: "2026-01-01T00:00:02Z", message: "해시가 맞지 않습니다.", completed: 0, total: 0, bytes_per_second: 0 };
    renderSheet("fabric", [old]);
    await settle();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(screen.queryByText("해시가 맞지 않습니다.")).toBeNull();
    expect(screen.queryByText(/모드 변경을 완료했습니다/)).toBeNull();
  });
});

describe("the performance tab", () => {
  it("an entry without a plan shows its reason and note only; one with a plan opens the review", async () => {
    const plan: ModPlan = { id: "p1", action: "install", mods: [{ title: "Sodium", version: "0.6", file_name: "s.jar", bytes: 10 }], warnings: [], shared: false };
    fakeShell.handlers.set("recommend_performance_mods", () => [
      { title: "Sodium", version: "0.6", reason: "렌더링을 빠르게 합니다.", note: "", plan },
      { title: "FerriteCore", version: "", reason: "이 환경용 배포본이 없습니다.", note: "Forge 전용입니다.", plan: null },
    ]);
    renderSheet("fabric", [], "optimization");
    await settle();
    fireEvent.click(button("성능 모드 확인"));
    await settle();
    expect(screen.getByRole("heading", { name: "Sodium · 0.6" })).toBeTruthy();
    expect(screen.getByText("Forge 전용입니다.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /FerriteCore 설치 내용 확인/ })).toBeNull();
    fireEvent.click(button(/Sodium 설치 내용 확인/));
    expect(screen.getByRole("heading", { name: "모드 설치 확인" })).toBeTruthy();
  });

  it("a refusal opens the error dialog with its own title", async () => {
    fakeShell.handlers.set("recommend_performance_mods", () => Promise.reject("Modrinth 응답이 없습니다."));
    renderSheet("fabric", [], "optimization");
    await settle();
    fireEvent.click(button("성능 모드 확인"));
    await settle();
    const dialog = screen.getByRole("alertdialog");
    expect(within(dialog).getByText("성능 모드를 확인하지 못했습니다")).toBeTruthy();
    expect(within(dialog).getByText("Modrinth 응답이 없습니다.")).toBeTruthy();
  });
});

describe("the orphan cleanup", () => {
  it("says when nothing is left over, and reviews a found leftover with the answer's revision", async () => {
    fakeShell.handlers.set("mod_orphans", () => ({ revision: "r1", items: [] }));
    renderSheet();
    await settle();
    fireEvent.click(button("정리 후보 찾기"));
    await settle();
    expect(screen.getByText("정리 후보가 없습니다. 이 버전부터 자동으로 설치한 의존성만 검사합니다.")).toBeTruthy();
    fakeShell.handlers.set("mod_orphans", () => ({ revision: "r2", items: [{ ...catalogMod(1), bytes: 2048 }] }));
    fakeShell.handlers.set("plan_orphan_removal", () => ({
      id: "o1",
      action: "remove",
      mods: [],
      warnings: [],
      shared: false,
      replacements: [{ title: "모드1", version: "1.0", file_name: "mod1.jar" }],
    }));
    fireEvent.click(button("정리 후보 찾기"));
    await settle();
    expect(screen.getByText("모드1 1.0 · mod1.jar · 2.0 KiB")).toBeTruthy();
    fireEvent.click(button("모드1 정리 검토"));
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "plan_orphan_removal")?.args).toEqual({ id: "a", fileName: "mod1.jar", revision: "r2" });
    expect(screen.getByRole("heading", { name: "모드 제거 확인" })).toBeTruthy();
  });
});

describe("the review", () => {
  const removal: ModPlan = {
    id: "plan-1",
    action: "remove",
    mods: [],
    warnings: ["다른 모드가 필요로 할 수 있습니다."],
    shared: true,
    replacements: [{ project_id: "P1", title: "모드1", version: "1.0", file_name: "mod1.jar" }],
  };

  it("confirms only with both boxes, sends them to install_mods and follows the job to its end", async () => {
    fakeShell.handlers.set("plan_mod_remove", () => removal);
    fakeShell.handlers.set("install_mods", () => "job-7");
    const sheet = renderSheet();
    await settle();
    fireEvent.click(button("모드1 제거 내용 확인"));
    await settle();
    expect(screen.getByRole("heading", { name: "모드 제거 확인" })).toBeTruthy();
    expect(screen.getByText("보호 백업 후 선택한 모드를 제거합니다")).toBeTruthy();
    const apply = button(/백업 후 제거/);
    expect(apply.disabled).toBe(true);
    fireEvent.click(screen.getByLabelText("보호 백업과 선택한 모드 제거를 확인했습니다."));
    expect(apply.disabled).toBe(true);
    fireEvent.click(screen.getByLabelText("공식 .minecraft 또는 다른 인스턴스가 공유하는 모드 폴더도 변경됨을 확인했습니다."));
    expect(apply.disabled).toBe(false);
    fireEvent.click(apply);
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "install_mods")?.args).toEqual({ planId: "plan-1", accepted: true, sharedAccepted: true });
    expect(screen.getByText("모드 작업을 시작하고 있습니다…")).toBeTruthy();
    expect(screen.getByRole("progressbar", { name: "모드 설치 진행률" })).toBeTruthy();

    const running: Job = { id: "job-7", instance_id: "mods:a", status: "running", phase: "download", created_at: "2026-01-01T00:00:00Z", message: "모드 받는 중", completed: 1, total: 4, bytes_per_second: 0 };
    sheet.rerender([running]);
    await settle();
    expect(screen.getByText("25%")).toBeTruthy();
    installed = [installed[1]];
    sheet.rerender([{ ...running, status: "completed" }]);
    await settle();
    expect(screen.getByText("모드 변경을 완료했습니다. 게임은 자동 실행하지 않습니다.")).toBeTruthy();
    expect(screen.getByRole("button", { name: /설치된 모드 \(1\)/ })).toBeTruthy();
  });

  it("a refused apply keeps the review open with the back end's sentence", async () => {
    fakeShell.handlers.set("plan_mod_remove", () => ({ ...removal, shared: false }));
    fakeShell.handlers.set("install_mods", () => Promise.reject("모드 목록이 바뀌었습니다. 다시 불러와 주세요."));
    renderSheet();
    await settle();
    fireEvent.click(button("모드1 제거 내용 확인"));
    await settle();
    fireEvent.click(screen.getByLabelText("보호 백업과 선택한 모드 제거를 확인했습니다."));
    fireEvent.click(button(/백업 후 제거/));
    await settle();
    expect(screen.getByRole("heading", { name: "모드 제거 확인" })).toBeTruthy();
    expect(screen.getAllByText("모드 목록이 바뀌었습니다. 다시 불러와 주세요.").length).toBeGreaterThan(0);
  });

  it.each([
    [{ action: "repair", replacements: [] }, "repair"],
    [{ action: "install", replacements: [{ title: "a", version: "1", file_name: "a.jar" }] }, "update"],
    [{ action: "sync", replacements: [{ title: "a", version: "1", file_name: "a.jar" }] }, "sync"],
    [{ action: "local", replacements: null }, "local"],
    [{ action: "install", replacements: null }, "install"],
  ])("plan %o is reviewed as %s", (plan, kind) => expect(planKind(plan as ModPlan)).toBe(kind));
});
