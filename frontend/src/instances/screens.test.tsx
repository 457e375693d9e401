// The screens against a stand-in shell: the editor's environment step and saving, the loader
// chooser's automatic choice, the job rows' controls and the launch card's controls.
import { fakeShell } from "../test/fakeShell";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { NavigationGuard } from "../foundation/guard";
import { defaultPreferences, emptySnapshot, type AppSnapshot, type Job } from "../foundation/types";
import { DownloadsView } from "./DownloadsView";
import { missingFieldsText } from "./editor";
import { InstanceEditorSheet } from "./InstanceEditor";
import { LaunchProgressCard } from "./LaunchProgressCard";
import type { InstanceRecord } from "./library";
import { instanceRecords } from "./library";
import { useInstanceScreens, type InstanceScreensInput, type LibraryActions } from "./useInstanceScreens";
import { useRunAction } from "../foundation/root";
import { useState } from "react";

const settle = () => act(async () => {});
const noop = () => {};

function instance(id: string, name: string): InstanceRecord {
  return { id, name, version: "1.21.1", loader: "vanilla", java_path: "", memory_mb: 2048, jvm_args: [], created_at: "", updated_at: "" };
}

function job(id: string, status: string, extra: Partial<Job> = {}): Job {
  return { id, instance_id: "a", status, phase: "downloads", created_at: "", message: "받는 중", completed: 0, total: 0, bytes_per_second: 0, ...extra };
}

beforeEach(() => {
  fakeShell.reset();
  document.body.innerHTML = '<div id="management-host"></div>';
});

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

function renderEditor(onCreate = vi.fn(async () => true), instances = [instance("src", "원본")]) {
  render(
    <NavigationGuard>
      <InstanceEditorSheet
        instance={null}
        instances={instances}
        officialDir="/home/u/.minecraft"
        gameDirectories={{}}
        versions={[{ id: "1.21.1", type: "release" }, { id: "1.20.4", type: "release" }]}
        versionsLoading={false}
        versionsError=""
        onReloadVersions={noop}
        busy={false}
        rootError=""
        preferences={defaultPreferences}
        onClose={noop}
        onCreate={onCreate}
        onUpdate={async () => true}
        onLog={noop}
        onWorlds={noop}
        onScreenshots={noop}
        onPresets={noop}
        onMods={noop}
        onDiagnose={noop}
        onOptimization={noop}
      />
    </NavigationGuard>,
  );
  return onCreate;
}

describe("new instance", () => {
  it("the shared mode needs a source and the consent before the settings step", () => {
    renderEditor();
    const next = button("다음 · 버전과 실행 설정");
    expect(next.disabled).toBe(false);
    fireEvent.click(screen.getByRole("radio", { name: /다른 인스턴스와 전체 공유/ }));
    expect(next.disabled).toBe(true);
    fireEvent.change(screen.getByRole("combobox", { name: "전체 환경을 공유할 원본 인스턴스" }), { target: { value: "src" } });
    expect(next.disabled).toBe(true);
    fireEvent.click(screen.getByRole("checkbox", { name: "통합·공유 환경의 데이터 사용 방식을 이해했습니다." }));
    expect(next.disabled).toBe(false);
  });

  it("partial sharing stays not ready after consent until a folder is shared", () => {
    renderEditor();
    fireEvent.click(screen.getByRole("checkbox", { name: "다른 인스턴스와 일부 폴더 공유" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "통합·공유 환경의 데이터 사용 방식을 이해했습니다." }));
    const next = button("다음 · 버전과 실행 설정");
    expect(next.disabled).toBe(true);
    expect((screen.getByRole("checkbox", { name: "모드" }) as HTMLInputElement).disabled).toBe(true);
    fireEvent.change(screen.getByRole("combobox", { name: "폴더를 공유할 원본 인스턴스" }), { target: { value: "src" } });
    fireEvent.click(screen.getByRole("checkbox", { name: "모드" }));
    // Choosing the folder asked for the consent again.
    expect(next.disabled).toBe(true);
    fireEvent.click(screen.getByRole("checkbox", { name: "통합·공유 환경의 데이터 사용 방식을 이해했습니다." }));
    expect(next.disabled).toBe(false);
  });

  it("Fabric without a loader version is refused on 기본; a version picks the first stable loader", async () => {
    fakeShell.handlers.set("list_loader_versions", (args) =>
      args.gameVersion === "1.21.1"
        ? [
            { id: "0.17.0-beta", label: "0.17.0-beta", stable: false },
            { id: "0.16.9", label: "0.16.9", stable: true },
          ]
        : [],
    );
    const onCreate = renderEditor();
    fireEvent.click(button("다음 · 버전과 실행 설정"));
    fireEvent.change(screen.getByRole("textbox", { name: "이름" }), { target: { value: "하늘섬" } });
    fireEvent.click(button("Fabric"));
    expect(fakeShell.calls).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "화면과 동작" }));
    fireEvent.submit(document.getElementById("instance-editor-form")!);
    expect(screen.getByRole("alert").textContent).toBe(missingFieldsText);
    expect(screen.getByRole("textbox", { name: "이름" })).toBeTruthy();
    expect(onCreate).not.toHaveBeenCalled();

    fireEvent.change(screen.getByRole("listbox", { name: "Minecraft 버전" }), { target: { value: "1.21.1" } });
    await settle();
    expect(fakeShell.calls).toEqual([{ name: "list_loader_versions", args: { loader: "fabric", gameVersion: "1.21.1" } }]);
    expect((screen.getByRole("combobox", { name: "로더 버전" }) as HTMLSelectElement).value).toBe("0.16.9");
    expect(screen.getByText("0.17.0-beta · 미리보기")).toBeTruthy();
    fireEvent.submit(document.getElementById("instance-editor-form")!);
    await settle();
    expect(onCreate).toHaveBeenCalledWith(
      expect.objectContaining({ name: "하늘섬", version: "1.21.1", loader: "fabric", loader_version: "0.16.9", memory_mb: 2048, account_id: null }),
    );
  });
});

describe("OptiFine installer import", () => {
  it("imports the installer once a version is chosen and saves it as the loader version", async () => {
    fakeShell.handlers.set("choose_optifine", () => ({ id: "sha256-1f2e", label: "OptiFine HD U I9 (1.21.1)", stable: true }));
    const onCreate = renderEditor();
    fireEvent.click(button("다음 · 버전과 실행 설정"));
    fireEvent.change(screen.getByRole("textbox", { name: "이름" }), { target: { value: "빛 그림자" } });
    fireEvent.click(button("OptiFine"));
    const choose = button("OptiFine 설치 파일 가져오기");
    expect(choose.disabled).toBe(true);
    fireEvent.change(screen.getByRole("listbox", { name: "Minecraft 버전" }), { target: { value: "1.21.1" } });
    expect(choose.disabled).toBe(false);
    fireEvent.click(choose);
    await settle();
    expect(fakeShell.namesCalled()).toEqual(["choose_optifine"]);
    expect(screen.getByText("OptiFine HD U I9 (1.21.1)")).toBeTruthy();
    fireEvent.submit(document.getElementById("instance-editor-form")!);
    await settle();
    expect(onCreate).toHaveBeenCalledWith(expect.objectContaining({ loader: "optifine", loader_version: "sha256-1f2e", version: "1.21.1" }));
  });

  it("a cancelled dialog changes nothing; a refusal shows under the chooser", async () => {
    let answer: unknown = null;
    fakeShell.handlers.set("choose_optifine", () => {
      if (answer === null) return null;
      throw answer;
    });
    renderEditor();
    fireEvent.click(button("다음 · 버전과 실행 설정"));
    fireEvent.click(button("OptiFine"));
    fireEvent.change(screen.getByRole("listbox", { name: "Minecraft 버전" }), { target: { value: "1.21.1" } });
    fireEvent.click(button("OptiFine 설치 파일 가져오기"));
    await settle();
    expect(screen.queryByText("선택한 OptiFine 설치 파일")).toBeNull();
    answer = "OptiFine 설치 파일이 아닙니다.";
    fireEvent.click(button("OptiFine 설치 파일 가져오기"));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("OptiFine 설치 파일이 아닙니다.");
  });
});

function actionsFor(snapshot: AppSnapshot, runAction = vi.fn(async (_l: string, run: () => Promise<unknown>) => (await run(), true))) {
  const actions = { snapshot, busy: false, runAction, navigateTo: vi.fn() } as unknown as LibraryActions;
  return { actions, runAction };
}

describe("downloads view", () => {
  it("the queue's second job moves first; a paused queued job resumes; a running job pauses and cancels", async () => {
    fakeShell.handlers.set("control_job", () => null);
    const snapshot = {
      ...emptySnapshot,
      instances: [instance("a", "하늘섬")],
      jobs: [job("q1", "queued"), job("q2", "queued"), job("p", "paused"), job("r", "running", { completed: 1572864, total: 3145728, bytes_per_second: 838861 })],
      download_queue: ["q1", "q2", "p"],
    };
    const { actions } = actionsFor(snapshot);
    render(<DownloadsView actions={actions} />);
    const rows = Array.from(document.querySelectorAll<HTMLElement>(".job"));
    // Active jobs outside the queue's order (p is paused) come first, then the queue.
    expect(rows.map((r) => r.querySelector("strong")!.textContent)).toEqual(["하늘섬", "하늘섬", "대기 1 · 하늘섬", "대기 2 · 하늘섬"]);
    expect(within(rows[1]).getByText("50% · 1.5 / 3.0 MiB · 819.2 KiB/s 평균")).toBeTruthy();
    expect(within(rows[2]).queryByRole("button", { name: /맨 앞으로/ })).toBeNull();
    fireEvent.click(within(rows[3]).getByRole("button", { name: /맨 앞으로/ }));
    await settle();
    fireEvent.click(within(rows[1]).getByRole("button", { name: /일시정지/ }));
    await settle();
    fireEvent.click(within(rows[1]).getByRole("button", { name: /취소/ }));
    await settle();
    expect(fakeShell.calls.map((c) => c.args)).toEqual([
      { id: "q2", action: "first" },
      { id: "r", action: "pause" },
      { id: "r", action: "cancel" },
    ]);
    expect(within(rows[0]).getByRole("button", { name: /재개/ })).toBeTruthy();
  });
});

describe("launch progress card", () => {
  const card = (j: Job, running = false, hasAccount = true) => {
    const onControl = vi.fn();
    render(
      <LaunchProgressCard job={j} instanceName="하늘섬" running={running} hasAccount={hasAccount} onControl={onControl} onLog={noop} onDiagnose={noop} onRetry={noop} onDismiss={noop} onOpenAccounts={noop} />,
    );
    return onControl;
  };

  it("marks the steps before the current one done and pauses during downloads", () => {
    const onControl = card(job("1", "running", { phase: "java" }));
    const steps = within(screen.getByRole("list", { name: "실행 단계" })).getAllByRole("listitem");
    expect(steps.map((s) => s.dataset.state)).toEqual(["done", "done", "current", "later", "later"]);
    fireEvent.click(button("일시정지"));
    expect(onControl).toHaveBeenCalledWith("pause");
    expect(screen.queryByRole("button", { name: "실행 결과 닫기" })).toBeNull();
  });

  it("cannot pause while the loader installs", () => {
    card(job("1", "running", { phase: "loader_install" }));
    expect(button("일시정지").disabled).toBe(true);
    expect(button("실행 준비 취소").disabled).toBe(false);
  });

  it("a failed account step without an account offers the account settings first", () => {
    card(job("1", "failed", { phase: "account", failure_hint: "select_account", message: "계정을 선택해 주세요." }), false, false);
    expect(button("계정 설정 열기").className).toBe("primary");
    expect(button("문제 진단").className).toBe("secondary");
    expect(screen.getByRole("alert").textContent).toBe("계정을 선택해 주세요.");
    expect(screen.getByText("기본 계정을 선택하거나 다시 로그인한 뒤 실행해 주세요.")).toBeTruthy();
    expect(screen.queryByRole("progressbar")).toBeNull();
    expect(button("실행 로그")).toBeTruthy();
    expect(button("실행 결과 닫기")).toBeTruthy();
  });

  it("a failed install never reads complete, and a paused card holds still", () => {
    const mib = 1 << 20;
    card(job("1", "failed", { phase: "natives", message: "라이브러리 파일이 없습니다.", completed: 12 * mib, total: 12 * mib, bytes_per_second: mib }));
    const detail = document.querySelector(".launch-progress-detail")!.textContent!;
    expect(detail).toBe("실패 전까지 12.0 MiB 확인·다운로드 · 1.0 MiB/s 평균 · 문제 진단에서 단서를 확인할 수 있습니다.");
    expect(document.querySelector(".launch-progress")!.textContent).not.toContain("%");
    cleanup();
    card(job("2", "paused", { phase: "metadata" }));
    expect(document.querySelector(".launch-progress .spin")).toBeNull();
    const bar = screen.getByRole("progressbar") as HTMLProgressElement;
    expect(bar.hasAttribute("value")).toBe(true);
    // Paused before any byte is known: no "0% · 0 / 0 B", the line says it is paused.
    expect(document.querySelector(".launch-progress-detail")).toBeNull();
    expect(screen.getByRole("status").textContent).toBe("일시정지했습니다. 재개하면 멈춘 곳부터 이어서 진행합니다.");
    cleanup();
    // Paused with the total known: its figures hold at the rate the pause left.
    card(job("3", "paused", { phase: "downloads", completed: 0, total: 3 * mib, bytes_per_second: 0 }));
    expect(document.querySelector(".launch-progress-detail")!.textContent).toBe("0% · 0.0 / 3.0 MiB");
  });

  it("a game that ended normally reads 게임 종료 with a full bar, nothing turning and no waiting line", () => {
    card(job("1", "completed", { phase: "game_exited", message: "게임을 정상 종료했습니다. (종료 코드 0)" }));
    expect(screen.getByText("게임 종료")).toBeTruthy();
    const bar = screen.getByRole("progressbar") as HTMLProgressElement;
    expect([bar.value, bar.max]).toEqual([1, 1]);
    expect(document.querySelector(".launch-progress .spin")).toBeNull();
    expect(document.querySelector(".launch-progress-detail")).toBeNull();
    expect(button("실행 로그")).toBeTruthy();
    expect(button("실행 결과 닫기")).toBeTruthy();
  });

  it("a running game reads 실행 중 with a full bar and the log button", () => {
    card(job("1", "running", { phase: "game_running", message: "게임이 실행 중입니다." }), true);
    expect(screen.getByText("Minecraft 실행 중")).toBeTruthy();
    const bar = screen.getByRole("progressbar") as HTMLProgressElement;
    expect([bar.value, bar.max]).toEqual([1, 1]);
    expect(button("실행 로그")).toBeTruthy();
  });
});

// The hook on 홈 with a root that does nothing unless `root` stands in for part of it.
function useScreensOnHome(snapshot: AppSnapshot, root: Partial<InstanceScreensInput> = {}) {
  const { runAction, busyLabel } = useRunAction(async () => {}, noop, root.setNotice ?? noop);
  return useInstanceScreens({
    snapshot,
    refreshSnapshot: async () => {},
    runAction,
    busyLabel,
    error: "",
    setNotice: noop,
    setError: noop,
    preferences: defaultPreferences,
    view: "홈",
    navigateTo: noop,
    onAddAccount: noop,
    ...root,
  });
}

function FlowHarness({ snapshot }: { snapshot: AppSnapshot }) {
  const screens = useScreensOnHome(snapshot);
  return (
    <>
      <button type="button" onClick={() => screens.launch(instanceRecords(snapshot)[0])}>
        시작
      </button>
      {screens.dialogs}
    </>
  );
}

describe("launch flow", () => {
  const base = { ...emptySnapshot, instances: [instance("a", "하늘섬")] };
  const offline = { id: "o1", name: "Test_1", kind: "offline" };

  it("a shared environment in use asks first; the extra launch skips the check", async () => {
    fakeShell.handlers.set("launch_conflicts", () => ["다른 섬"]);
    fakeShell.handlers.set("install_instance", () => job("j", "queued"));
    render(<FlowHarness snapshot={{ ...base, accounts: [offline], active_account_id: "o1" }} />);
    fireEvent.click(button("시작"));
    await settle();
    expect(screen.getByText("다른 섬")).toBeTruthy();
    fireEvent.click(button("안내 확인 후 추가 실행"));
    await settle();
    expect(fakeShell.calls).toEqual([
      { name: "launch_conflicts", args: { id: "a" } },
      { name: "install_instance", args: { id: "a", launch: true, allowMultiple: true } },
    ]);
  });

  it("without an active account it asks for one, switches and launches without asking again", async () => {
    fakeShell.handlers.set("launch_conflicts", () => []);
    fakeShell.handlers.set("switch_account", () => null);
    fakeShell.handlers.set("install_instance", () => job("j", "queued"));
    render(<FlowHarness snapshot={{ ...base, accounts: [offline] }} />);
    fireEvent.click(button("시작"));
    await settle();
    const choice = screen.getByRole("button", { name: /Test_1/ });
    expect(choice.textContent).toContain("오프라인 테스트 · 온라인 인증 불가");
    fireEvent.click(choice);
    await settle();
    expect(fakeShell.namesCalled()).toEqual(["launch_conflicts", "switch_account", "launch_conflicts", "install_instance"]);
    expect(fakeShell.calls[3].args).toEqual({ id: "a", launch: true, allowMultiple: false });
    expect(screen.queryByText("플레이할 계정을 선택해 주세요")).toBeNull();
  });

  it("a failed conflict check starts nothing", async () => {
    fakeShell.handlers.set("launch_conflicts", () => {
      throw "실행 중인 게임을 확인하지 못했습니다.";
    });
    render(<FlowHarness snapshot={{ ...base, accounts: [offline], active_account_id: "o1" }} />);
    fireEvent.click(button("시작"));
    await settle();
    expect(fakeShell.namesCalled()).toEqual(["launch_conflicts"]);
  });
});

// The root's notice line and view, with a navigation that clears the line as the shell's does.
function SaveHarness({ snapshot }: { snapshot: AppSnapshot }) {
  const [notice, setNotice] = useState("");
  const [view, setView] = useState("홈");
  const screens = useScreensOnHome(snapshot, {
    setNotice,
    navigateTo: (word) => {
      setView(word);
      setNotice("");
    },
  });
  return (
    <NavigationGuard>
      <output aria-label="보기">{view}</output>
      <output aria-label="알림">{notice}</output>
      <button type="button" onClick={() => screens.actions.openEditor("a")}>
        설정 열기
      </button>
      {screens.sheets}
    </NavigationGuard>
  );
}

describe("save and install", () => {
  it("the editor closes on 다운로드, where the notice stays", async () => {
    fakeShell.handlers.set("list_versions", () => [{ id: "1.21.1", type: "release" }]);
    fakeShell.handlers.set("update_instance", () => null);
    fakeShell.handlers.set("install_instance", () => job("j", "queued"));
    render(<SaveHarness snapshot={{ ...emptySnapshot, instances: [instance("a", "하늘섬")] }} />);
    fireEvent.click(button("설정 열기"));
    await settle();
    fireEvent.click(button("저장 후 설치"));
    await settle();
    expect(fakeShell.namesCalled()).toEqual(expect.arrayContaining(["update_instance", "install_instance"]));
    expect(screen.queryByRole("button", { name: "저장 후 설치" })).toBeNull();
    expect(screen.getByRole("status", { name: "보기" }).textContent).toBe("다운로드");
    expect(screen.getByRole("status", { name: "알림" }).textContent).toBe("다운로드 작업을 시작했습니다.");
  });
});
