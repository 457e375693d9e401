// Each instance backup's mods against the current ones, inside the backups panel: the request,
// the lists in their order, no difference, a refusal as the field's error, and where no
// comparison is offered.
import { deferred, fakeShell } from "../test/fakeShell";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { BackupPanel } from "./BackupPanel";
import { modDiffSections, type BackupSummary } from "./backups";

const entry = (id: string, description: string): BackupSummary => ({
  id,
  created_at: "2026-12-01T10:00:00Z",
  description,
  automatic: false,
  offline_mode: false,
  bytes: 1024,
  file_count: 3,
});

const settle = () => act(async () => {});
const compareButtons = () => screen.queryAllByRole("button", { name: "현재 모드와 비교" }) as HTMLButtonElement[];

beforeEach(() => {
  fakeShell.reset();
  fakeShell.handlers.set("list_backups", () => [entry("b1", "모드를 바꾸기 전"), entry("b2", "")]);
  fakeShell.handlers.set("automatic_backup_status", () => ({
    policy: { enabled: false, interval_hours: 6, keep: 5 },
    last_success: null,
    last_error: "",
  }));
});

function renderPanel(props: Partial<Parameters<typeof BackupPanel>[0]> = {}) {
  render(<BackupPanel kind="instance" id="i1" blocked={false} onRestored={() => {}} {...props} />);
}

describe("modDiffSections", () => {
  it("keeps the non-empty lists in the order added, removed, changed", () => {
    expect(modDiffSections({ added: ["a.jar"], removed: [], changed: ["c.jar", "d.jar"] })).toEqual([
      { label: "추가", names: ["a.jar"] },
      { label: "같은 이름 · 내용 변경", names: ["c.jar", "d.jar"] },
    ]);
    expect(modDiffSections({ added: [], removed: [], changed: [] })).toEqual([]);
  });
});

describe("BackupModsComparison", () => {
  it("compares one backup and shows each list with its count until closed", async () => {
    const answer = deferred<unknown>();
    fakeShell.handlers.set("compare_backup_mods", () => answer.promise);
    renderPanel();
    await settle();
    expect(compareButtons()).toHaveLength(2);
    fireEvent.click(compareButtons()[1]);
    const pending = screen.getByRole("button", { name: "모드 비교 중…" }) as HTMLButtonElement;
    expect(pending.disabled).toBe(true);
    expect(fakeShell.calls.find((c) => c.name === "compare_backup_mods")?.args).toEqual({ id: "i1", backupId: "b2" });
    await act(async () => answer.resolve({ added: ["sodium.jar"], removed: ["lithium.jar", "iris.jar"], changed: ["fabric-api.jar"] }));

    const region = screen.getByRole("region", { name: "선택한 백업과 현재 모드 비교" });
    expect(within(region).getByRole("heading", { name: "선택한 백업 기록 → 비교 시점의 모드" })).toBeTruthy();
    const summaries = Array.from(region.querySelectorAll("summary")).map((s) => s.textContent);
    expect(summaries).toEqual(["추가 1개", "빠짐 2개", "같은 이름 · 내용 변경 1개"]);
    expect(region.querySelectorAll("details[open]")).toHaveLength(0);
    expect(within(region).getByText("iris.jar")).toBeTruthy();
    fireEvent.click(within(region).getByRole("button", { name: "비교 닫기" }));
    expect(screen.queryByRole("region", { name: "선택한 백업과 현재 모드 비교" })).toBeNull();
  });

  it("says so when nothing differs, and shows a refusal as the field's error", async () => {
    fakeShell.handlers.set("compare_backup_mods", () => ({ added: [], removed: [], changed: [] }));
    renderPanel();
    await settle();
    fireEvent.click(compareButtons()[0]);
    await settle();
    expect(screen.getByText("비교 대상 모드 파일에 차이가 없습니다.")).toBeTruthy();

    fakeShell.handlers.set("compare_backup_mods", () => {
      throw "백업 기록을 읽을 수 없습니다.";
    });
    fireEvent.click(compareButtons()[0]);
    await settle();
    // The earlier result is cleared before the new request.
    expect(screen.queryByText("비교 대상 모드 파일에 차이가 없습니다.")).toBeNull();
    expect(screen.getByRole("alert").textContent).toBe("백업 기록을 읽을 수 없습니다.");
  });

  it.each([
    ["a server's backups", { kind: "server" as const }, 0, false],
    ["an unsupported instance", { unsupported: true }, 0, false],
    ["a blocked panel", { blocked: true }, 2, true],
  ])("%s", async (_name, props, count, disabled) => {
    renderPanel(props);
    await settle();
    expect(compareButtons()).toHaveLength(count);
    for (const button of compareButtons()) expect(button.disabled).toBe(disabled);
  });
});
