// The backups panel inside the shell: the list and its filters, a backup made with progress,
// the restore and archive confirmations with their consents, and the automatic policy.
import { deferred, fakeShell } from "../test/fakeShell";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { BackupPanel } from "./BackupPanel";
import { backupLabel, filterBackups, type BackupSummary } from "./backups";

const entry = (over: Partial<BackupSummary>): BackupSummary => ({
  id: "b1",
  created_at: "2026-12-01T10:00:00Z",
  description: "",
  automatic: false,
  offline_mode: false,
  bytes: 5 * 1_048_576,
  file_count: 12,
  ...over,
});

const manual = entry({ id: "m", description: "모드를 바꾸기 전" });
const automatic = entry({ id: "a", automatic: true, bytes: 2 * 1_073_741_824 });
const protection = entry({ id: "p", description: "복원 전 보호 백업" });
const status = (enabled = false) => ({ policy: { enabled, interval_hours: 6, keep: 5 }, last_success: null, last_error: "" });

const settle = () => act(async () => {});
const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;
const box = (name: string) => screen.getByRole("checkbox", { name }) as HTMLInputElement;

beforeEach(() => {
  fakeShell.reset();
  fakeShell.handlers.set("list_backups", () => [manual, automatic, protection]);
  fakeShell.handlers.set("automatic_backup_status", () => status());
});

function renderPanel(props: Partial<Parameters<typeof BackupPanel>[0]> = {}) {
  const onRestored = vi.fn();
  const onDataBusy = vi.fn();
  render(<BackupPanel kind="instance" id="i1" blocked={false} onRestored={onRestored} onDataBusy={onDataBusy} {...props} />);
  return { onRestored, onDataBusy };
}

describe("backup labels and filters", () => {
  it("labels by description, then automatic, then manual", () => {
    expect([manual, automatic, entry({})].map(backupLabel)).toEqual(["모드를 바꾸기 전", "자동 스냅샷", "수동 백업"]);
  });

  it.each([
    ["all", "", ["m", "a", "p", "m2"]],
    ["automatic", "", ["a"]],
    ["other", "", ["m", "p", "m2"]],
    ["all", "  ＭＯＤ  ", ["m2"]],
    ["other", "보호", ["p"]],
  ] as const)("type %s with search %j", (type, search, ids) => {
    const list = [manual, automatic, protection, entry({ id: "m2", description: "mod 정리" })];
    expect(filterBackups(list, search, type).map((e) => e.id)).toEqual(ids);
  });
});

describe("BackupPanel", () => {
  it("lists entries with size, count and kind, and counts the filtered ones", async () => {
    renderPanel();
    await settle();
    expect(screen.getAllByText("5.0 MiB · 12개 파일").length).toBe(2);
    expect(screen.getByText("2.00 GiB · 12개 파일 · 자동 스냅샷")).toBeTruthy();
    fireEvent.change(screen.getByRole("combobox", { name: "백업 유형" }), { target: { value: "other" } });
    expect(screen.getByText("전체 3개 중 2개 표시")).toBeTruthy();
    fireEvent.change(screen.getByRole("textbox", { name: "백업 검색" }), { target: { value: "없는 이름" } });
    expect(screen.getByText("조건에 맞는 백업이 없습니다. 검색어나 유형을 바꿔 보세요.")).toBeTruthy();
    fireEvent.click(button("필터 초기화"));
    expect(button("필터 초기화").disabled).toBe(true);
  });

  it("an empty list invites the first backup", async () => {
    fakeShell.handlers.set("list_backups", () => []);
    renderPanel();
    await settle();
    expect(screen.getByText("아직 만든 백업이 없습니다. 중요한 변경 전에 현재 환경을 보관하세요.")).toBeTruthy();
    expect(screen.queryByRole("textbox", { name: "백업 검색" })).toBeNull();
  });

  it("creates a backup with progress, holding data-busy until the list is read again", async () => {
    const answer = deferred<unknown>();
    fakeShell.handlers.set("create_backup", () => answer.promise);
    const { onDataBusy } = renderPanel();
    await settle();
    fireEvent.change(screen.getByRole("textbox", { name: "백업 설명" }), { target: { value: "업데이트 전" } });
    fireEvent.click(button("백업 만들기"));
    await settle();
    expect(onDataBusy).toHaveBeenLastCalledWith(true);
    expect(screen.getByText("데이터 보호 작업을 준비하고 있습니다…")).toBeTruthy();
    const bar = () => screen.getByRole("progressbar", { name: "백업 복원 진행률" }) as HTMLProgressElement;
    act(() => fakeShell.emit("launcher:backup", { kind: "instance", id: "other", completed: 1, total: 2, message: "남의 것" }));
    expect(screen.queryByText("남의 것")).toBeNull();
    act(() => fakeShell.emit("launcher:backup", { kind: "instance", id: "i1", completed: 0, total: 0, message: "파일 목록 확인 중" }));
    expect(bar().hasAttribute("value")).toBe(false);
    act(() => fakeShell.emit("launcher:backup", { kind: "instance", id: "i1", completed: 1_048_576, total: 4_194_304, message: "복사 중" }));
    expect(screen.getByText("1.0 MiB / 4.0 MiB")).toBeTruthy();
    expect(bar().value).toBe(1_048_576);
    answer.resolve({ id: "new" });
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "create_backup")?.args).toEqual({ kind: "instance", id: "i1", description: "업데이트 전" });
    expect(fakeShell.namesCalled().filter((n) => n === "list_backups").length).toBe(2);
    expect(screen.getByText("백업을 만들고 파일 무결성을 확인했습니다.")).toBeTruthy();
    expect((screen.getByRole("textbox", { name: "백업 설명" }) as HTMLInputElement).value).toBe("");
    expect(onDataBusy).toHaveBeenLastCalledWith(false);
  });

  it("restores after the consent and calls back only after the busy report ends", async () => {
    fakeShell.handlers.set("restore_backup", () => ({ protection_backup_id: "p2" }));
    const order: string[] = [];
    renderPanel({ onRestored: () => order.push("restored"), onDataBusy: (b) => order.push(`busy ${b}`) });
    await settle();
    fireEvent.click(screen.getAllByRole("button", { name: "복원" })[0]);
    const dialog = within(screen.getByRole("dialog"));
    expect(dialog.getByText("모드를 바꾸기 전 · " + new Date(manual.created_at).toLocaleString("ko-KR"))).toBeTruthy();
    expect(dialog.queryByText(/오프라인 LAN/)).toBeNull();
    const restore = dialog.getByRole("button", { name: "확인 후 복원" }) as HTMLButtonElement;
    expect(restore.disabled).toBe(true);
    fireEvent.click(dialog.getByRole("checkbox", { name: "현재 환경 변경과 복원 전 자동 보호 백업을 확인했습니다." }));
    fireEvent.click(restore);
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "restore_backup")?.args).toEqual({
      kind: "instance",
      id: "i1",
      backupId: "m",
      confirmed: true,
      offlineAccepted: false,
    });
    expect(order).toEqual(["busy true", "busy false", "restored"]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("a server backup in offline mode asks for the second box", async () => {
    fakeShell.handlers.set("list_backups", () => [entry({ id: "s", offline_mode: true })]);
    renderPanel({ kind: "server", id: "srv" });
    await settle();
    expect(screen.getByText("5.0 MiB · 12개 파일 · 오프라인 테스트 설정")).toBeTruthy();
    fireEvent.click(button("복원"));
    const restore = button("확인 후 복원");
    fireEvent.click(box("현재 환경 변경과 복원 전 자동 보호 백업을 확인했습니다."));
    expect(restore.disabled).toBe(true);
    fireEvent.click(box("Microsoft 인증이 없는 오프라인 LAN 테스트 설정 복원에 동의합니다."));
    expect(restore.disabled).toBe(false);
  });

  it("a refused archive move keeps the confirmation open with the sentence", async () => {
    fakeShell.handlers.set("remove_backup", () => {
      throw "다른 대상의 백업입니다.";
    });
    renderPanel();
    await settle();
    fireEvent.click(button("자동 스냅샷 보관 이동"));
    fireEvent.click(box("이 백업의 보관 이동을 확인했습니다."));
    fireEvent.click(button("확인 후 보관 이동"));
    await settle();
    expect(within(screen.getByRole("dialog")).getByText("다른 대상의 백업입니다.")).toBeTruthy();
    expect(fakeShell.calls.find((c) => c.name === "remove_backup")?.args).toEqual({
      kind: "instance",
      id: "i1",
      backupId: "a",
      confirmed: true,
    });
  });

  it("an unsupported instance keeps only the archive move and turning the policy off", async () => {
    fakeShell.handlers.set("automatic_backup_status", () => status(true));
    renderPanel({ unsupported: true });
    await settle();
    expect(screen.getByText(/통합·공유 환경은 원본 보호를 위해/)).toBeTruthy();
    expect(button("백업 만들기").disabled).toBe(true);
    expect(screen.getAllByRole("button", { name: "복원" }).every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    expect(button("모드를 바꾸기 전 보관 이동").disabled).toBe(false);
    const enabled = box("이 환경 자동 백업");
    expect(enabled.disabled).toBe(false);
    fireEvent.click(enabled);
    expect(enabled.disabled).toBe(true);
    expect(button("자동 백업 설정 저장").disabled).toBe(false);
  });

  it("a blocked target explains why and disables the changes", async () => {
    renderPanel({ blocked: true });
    await settle();
    expect(screen.getByText("게임·서버·다운로드가 모두 끝나면 백업과 복원을 사용할 수 있습니다.")).toBeTruthy();
    expect(button("백업 만들기").disabled).toBe(true);
    expect(button("모드를 바꾸기 전 보관 이동").disabled).toBe(true);
  });
});

describe("AutomaticBackupSection", () => {
  it("saves a policy only with the consent and reports it", async () => {
    fakeShell.handlers.set("save_automatic_backup", (args) => ({ ...status(), policy: args.policy }));
    renderPanel();
    await settle();
    expect(screen.getByText("자동 스냅샷 · 꺼짐")).toBeTruthy();
    const save = button("자동 백업 설정 저장");
    expect(save.disabled).toBe(true);
    fireEvent.click(box("이 환경 자동 백업"));
    fireEvent.change(screen.getByRole("combobox", { name: "저장 간격" }), { target: { value: "12" } });
    expect(save.disabled).toBe(true);
    fireEvent.click(box("자동 백업과 이전 자동 백업의 보관함 이동을 확인했습니다."));
    fireEvent.click(save);
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "save_automatic_backup")?.args).toEqual({
      kind: "instance",
      id: "i1",
      policy: { enabled: true, interval_hours: 12, keep: 5 },
      confirmed: true,
    });
    expect(screen.getByText("자동 백업을 켰습니다. 게임·서버·다운로드가 끝난 유휴 상태에서 저장합니다.")).toBeTruthy();
    expect(screen.getByText("자동 스냅샷 · 켜짐")).toBeTruthy();
    expect(button("자동 백업 설정 저장").disabled).toBe(true);
  });

  it("a failed first load opens the error alert and leaves the reload button", async () => {
    let fail = true;
    fakeShell.handlers.set("automatic_backup_status", () => {
      if (fail) throw "저장된 자동 백업 설정을 읽을 수 없습니다.";
      return status(true);
    });
    renderPanel();
    await settle();
    const alert = within(screen.getByRole("alertdialog", { name: "자동 백업 설정 오류" }));
    expect(alert.getByText("저장된 자동 백업 설정을 읽을 수 없습니다.")).toBeTruthy();
    fireEvent.keyDown(screen.getByRole("alertdialog"), { key: "Escape" });
    expect(screen.queryByRole("alertdialog")).toBeNull();
    fail = false;
    fireEvent.click(button("자동 백업 설정 다시 불러오기"));
    await settle();
    expect(screen.getByText("자동 스냅샷 · 켜짐")).toBeTruthy();
  });

  it("an automatic backup of this target reloads the list; another target's changes nothing", async () => {
    renderPanel();
    await settle();
    const reads = () => fakeShell.namesCalled().filter((n) => n === "list_backups").length;
    act(() => fakeShell.emit("launcher:backup-auto", { kind: "server", id: "i1" }));
    await settle();
    expect(reads()).toBe(1);
    act(() => fakeShell.emit("launcher:backup-auto", { kind: "instance", id: "i1" }));
    await settle();
    expect(reads()).toBe(2);
  });
});
