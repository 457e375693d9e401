// The update screens as the builds without the Linux flag show them (Vitest runs without it):
// the release check, package preparation, applying, the result notice and the automatic check.
import { fakeShell, deferred } from "../test/fakeShell";
import { act, fireEvent, render, renderHook, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  LauncherUpdateSection,
  UpdatePackagePanel,
  UpdateResultNotice,
  useAutomaticReleaseCheck,
  type PackageStatus,
  type ReleaseStatus,
} from "./LauncherUpdate";

const release = (status: ReleaseStatus["status"], extra: Partial<ReleaseStatus> = {}): ReleaseStatus => ({
  status,
  version: "0.4.0",
  preview: false,
  published_at: "2026-12-01T09:00:00Z",
  checked_at: "2026-12-19T05:00:00Z",
  notes: "",
  ...extra,
});

const settle = () => act(async () => {});
const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;

beforeEach(() => {
  fakeShell.reset();
  fakeShell.handlers.set("launcher_package_status", () => null);
});

afterEach(() => {
  vi.useRealTimers();
});

function renderSection(blocked = false) {
  return render(<LauncherUpdateSection automatic={false} blocked={blocked} onAutomaticChange={() => {}} />);
}

describe("LauncherUpdateSection", () => {
  it("switching the preview flag drops the old flag's answer and reads the new one", async () => {
    const regular = deferred<ReleaseStatus>();
    fakeShell.handlers.set("launcher_update_status", (args) =>
      args.includePreview ? release("available", { version: "0.5.0-beta.1", preview: true }) : regular.promise,
    );
    renderSection();
    fireEvent.click(screen.getByRole("checkbox", { name: "개발 미리보기도 확인" }));
    await settle();
    regular.resolve(release("up_to_date"));
    await settle();
    expect(screen.getByText("새 버전이 있습니다")).toBeTruthy();
    expect(screen.getByText("개발 미리보기")).toBeTruthy();
    expect(screen.queryByText("현재 공개된 최신 버전입니다")).toBeNull();
  });

  it.each([
    ["unavailable", false, true],
    ["up_to_date", true, false],
  ] as const)("status %s: 공개 버전 line %s, explanation %s", async (status, versionLine, explanation) => {
    fakeShell.handlers.set("launcher_update_status", () => release(status));
    renderSection();
    await settle();
    expect(screen.queryByText(/^공개 버전 0\.4\.0/) !== null).toBe(versionLine);
    expect(screen.queryByText(/배포가 아직 공개되지 않았거나/) !== null).toBe(explanation);
    expect(screen.getByText(/^최근 확인: /)).toBeTruthy();
    // Nothing to prepare and no package activity: the package panel takes no space.
    expect(screen.queryByRole("region", { name: "업데이트 파일 준비" })).toBeNull();
  });

  it("a failed check says the version is unknown; this platform's refusal passes unchanged", async () => {
    fakeShell.handlers.set("launcher_update_status", () => null);
    fakeShell.handlers.set("check_launcher_update", () => {
      throw "이 플랫폼은 Windows용 런처 업데이트를 사용할 수 없습니다.";
    });
    renderSection();
    await settle();
    expect(screen.getByText("새 버전이 있는지 확인할 수 있습니다.")).toBeTruthy();
    fireEvent.click(button("업데이트 확인"));
    expect(button("확인 중…").disabled).toBe(true);
    await settle();
    expect(screen.getByRole("alert").textContent).toBe(
      "이 플랫폼은 Windows용 런처 업데이트를 사용할 수 없습니다. 최신 버전 여부는 확인되지 않았습니다.",
    );
  });
});

describe("UpdatePackagePanel", () => {
  const panel = (blocked = false) => (
    <UpdatePackagePanel available blocked={blocked} version="0.4.0" includePreview={false} previewRelease={false} />
  );

  it("review, consent, download with progress polled every 500 ms, then the apply panel", async () => {
    vi.useFakeTimers();
    const download = deferred<PackageStatus>();
    fakeShell.handlers.set("preview_launcher_package", () => ({ id: "pkg-1", version: "0.4.0", bytes: 2_097_152, notes: "" }));
    fakeShell.handlers.set("download_launcher_package", () => download.promise);
    render(panel());
    await settle();
    fireEvent.click(button("업데이트 준비 내용 확인"));
    await settle();
    const dialog = screen.getByRole("dialog", { name: "런처 업데이트 준비" });
    expect(within(dialog).getByText("별도 변경 내용이 없습니다.")).toBeTruthy();
    expect(button("파일 받기 및 검증").disabled).toBe(true);
    fireEvent.click(within(dialog).getByRole("checkbox"));
    fakeShell.handlers.set("launcher_package_status", () => ({ phase: "downloading", message: "내려받는 중", done: 1_048_576, total: 2_097_152 }));
    fireEvent.click(button("파일 받기 및 검증"));
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "download_launcher_package")!.args).toEqual({ id: "pkg-1", confirmed: true });
    await act(async () => {
      vi.advanceTimersByTime(500);
    });
    expect(within(dialog).getByText("내려받는 중")).toBeTruthy();
    expect(within(dialog).getByText("1.0 MiB / 2.0 MiB")).toBeTruthy();
    download.resolve({ phase: "ready", message: "", done: 2_097_152, total: 2_097_152, version: "0.4.0", id: "pkg-1" });
    await settle();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByText("0.4.0 업데이트 파일의 서명과 해시를 확인했습니다. 아직 적용하지 않았습니다.")).toBeTruthy();
    expect(button("업데이트 적용 내용 확인")).toBeTruthy();
  });

  it("a cancelled download closes the review without an error and shows the cancelled message", async () => {
    fakeShell.handlers.set("preview_launcher_package", () => ({ id: "pkg-1", version: "0.4.0", bytes: 10, notes: "변경" }));
    fakeShell.handlers.set("download_launcher_package", () => {
      fakeShell.handlers.set("launcher_package_status", () => ({ phase: "cancelled", message: "다운로드를 취소했습니다." }));
      throw "다운로드를 취소했습니다.";
    });
    render(panel());
    await settle();
    fireEvent.click(button("업데이트 준비 내용 확인"));
    await settle();
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.click(button("파일 받기 및 검증"));
    await settle();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("다운로드를 취소했습니다.")).toBeTruthy();
  });

  it("a ready package without an id shows the verified line but no apply panel", async () => {
    fakeShell.handlers.set("launcher_package_status", () => ({ phase: "ready", version: "0.4.0", id: null }));
    render(<UpdatePackagePanel available={false} blocked={false} version="" includePreview={false} previewRelease={false} />);
    await settle();
    expect(screen.getByText(/업데이트 파일의 서명과 해시를 확인했습니다/)).toBeTruthy();
    expect(screen.queryByRole("button", { name: "업데이트 적용 내용 확인" })).toBeNull();
  });

  it("while blocked the apply review cannot start, and an open apply dialog keeps its button disabled", async () => {
    fakeShell.handlers.set("launcher_package_status", () => ({ phase: "ready", version: "0.4.0", id: "pkg-1" }));
    fakeShell.handlers.set("preview_launcher_apply", () => ({
      package: "pkg-1",
      attempt: "a1",
      current_version: "0.3.0",
      version: "0.4.0",
      backup_bytes: 3072,
      notes: "",
    }));
    const view = render(panel(false));
    await settle();
    fireEvent.click(button("업데이트 적용 내용 확인"));
    await settle();
    const dialog = screen.getByRole("dialog", { name: "Varuno 업데이트 적용" });
    expect(within(dialog).getByText("0.3.0 → 0.4.0")).toBeTruthy();
    view.rerender(panel(true));
    fireEvent.click(within(dialog).getByRole("checkbox"));
    expect(button("Varuno 닫고 업데이트").disabled).toBe(true);
    expect(within(dialog).getByText("실행·설치 작업이 끝난 뒤 다시 적용해 주세요.")).toBeTruthy();
    fireEvent.click(button("닫기"));
    expect(button("업데이트 적용 내용 확인").disabled).toBe(true);
    expect(screen.getByText("게임·서버·설치 작업이 모두 끝나면 업데이트를 적용할 수 있습니다.")).toBeTruthy();
  });
});

describe("UpdateResultNotice", () => {
  it("asks again every 500 ms until the notice is ready, then dismisses it", async () => {
    vi.useFakeTimers();
    let answers = 0;
    fakeShell.handlers.set("launcher_update_notice", () =>
      ++answers < 3 ? { ready: false, message: "" } : { ready: true, message: "Varuno 0.4.0으로 업데이트했습니다." },
    );
    fakeShell.handlers.set("dismiss_launcher_update_notice", () => null);
    render(<UpdateResultNotice />);
    await settle();
    expect(answers).toBe(1);
    await act(async () => {
      vi.advanceTimersByTime(500);
    });
    expect(answers).toBe(2);
    await act(async () => {
      vi.advanceTimersByTime(500);
    });
    const banner = screen.getByRole("status", { name: "업데이트 결과 알림" });
    expect(banner.textContent).toContain("Varuno 0.4.0으로 업데이트했습니다.");
    fireEvent.click(button("업데이트 결과 알림 닫기"));
    await settle();
    expect(screen.queryByRole("status", { name: "업데이트 결과 알림" })).toBeNull();
    expect(answers).toBe(3);
  });
});

describe("useAutomaticReleaseCheck", () => {
  it("asks once while enabled and ready, reports the found version until dismissed", async () => {
    fakeShell.handlers.set("auto_check_launcher_update", () => release("available"));
    const hook = renderHook(({ enabled, ready }) => useAutomaticReleaseCheck(enabled, ready), {
      initialProps: { enabled: true, ready: false },
    });
    await settle();
    expect(fakeShell.namesCalled()).not.toContain("auto_check_launcher_update");
    hook.rerender({ enabled: true, ready: true });
    await settle();
    expect(hook.result.current.version).toBe("0.4.0");
    act(() => hook.result.current.dismiss());
    expect(hook.result.current.version).toBeNull();
    hook.rerender({ enabled: false, ready: true });
    await settle();
    expect(fakeShell.namesCalled().filter((n) => n === "auto_check_launcher_update")).toHaveLength(1);
  });
});
