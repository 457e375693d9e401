// The diagnosis sheet and 브이앵커 against a stand-in shell.
import { deferred, fakeShell } from "../test/fakeShell";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { button, instanceRecord, settle } from "../test/launcherApp";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { NavigationGuard } from "../foundation/guard";
import { emptySnapshot, type AppSnapshot } from "../foundation/types";
import { DiagnosisSheet } from "./DiagnosisSheet";
import type { LogDiagnosis } from "./diagnosis";
import { anchorKeyPrefix, readingFailure } from "./launchAnchor";


const javaFinding: LogDiagnosis = {
  recognized: true,
  log: "[game-a-j1.log]\njava.lang.UnsupportedClassVersionError: class file version 65.0",
  findings: [
    {
      id: "java_version",
      title: "Java 버전이 맞지 않습니다",
      observed: "이 클래스는 Java 21 이상을 요구합니다.",
      possible_cause: "선택한 Java 런타임이 낮습니다.",
      evidence: ["java.lang.UnsupportedClassVersionError: class file version 65.0"],
      steps: ["설정 → Java에서 Java 21을 확인하세요.", "다시 실행하세요."],
      action: "java",
    },
    { id: "port", title: "포트 사용 중", observed: "주소가 사용 중입니다.", possible_cause: "다른 서버", evidence: [], steps: ["끄세요."], action: null },
  ],
};

const record = (extra: Record<string, unknown> = {}) => ({
  ...instanceRecord("a", "야생 생존"),
  display: { width: 0, height: 0, fullscreen: false, launch_behavior: null, notes: "" },
  ...extra,
});

let snapshots: AppSnapshot[];
const fingerprint = (c: string) => c.repeat(16);
const answerScan = (files: { name: string; enabled: boolean; fingerprint: string }[]) =>
  fakeShell.handlers.set("mod_match_snapshot", () => ({ version: "1.21.1", loader: "fabric", loader_version: "0.16.9", files }));

beforeEach(() => {
  fakeShell.reset();
  window.localStorage.clear();
  document.body.innerHTML = '<div id="management-host"></div>';
  snapshots = [];
  fakeShell.handlers.set("diagnose_instance", () => javaFinding);
  fakeShell.handlers.set("snapshot", () => snapshots.shift() ?? ({ ...emptySnapshot, instances: [record()] } as AppSnapshot));
  answerScan([
    { name: "sodium.jar", enabled: true, fingerprint: fingerprint("a") },
    { name: "old.jar.disabled", enabled: false, fingerprint: fingerprint("b") },
  ]);
});

function renderSheet(server = false, onAction = vi.fn()) {
  render(
    <NavigationGuard>
      <DiagnosisSheet target={{ id: "a", name: "야생 생존", server }} onClose={() => {}} onAction={onAction} />
    </NavigationGuard>,
  );
  return onAction;
}

describe("diagnosis sheet", () => {
  it("shows each finding with its evidence, numbered steps and one action; copies the text", async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const onAction = renderSheet();
    await settle();
    expect(fakeShell.calls[0]).toEqual({ name: "diagnose_instance", args: { id: "a" } });
    const [java, port] = Array.from(document.querySelectorAll<HTMLElement>(".diagnosis-finding"));
    expect(within(java).getByText("이 클래스는 Java 21 이상을 요구합니다.")).toBeTruthy();
    expect(within(java).getByText("진단 근거").closest("details")?.open).toBe(true);
    expect(within(java).getAllByRole("listitem").map((li) => li.textContent)).toEqual(["설정 → Java에서 Java 21을 확인하세요.", "다시 실행하세요."]);
    expect(port.querySelector("details")).toBeNull();
    expect(within(port).queryByRole("button")).toBeNull();
    fireEvent.click(within(java).getByRole("button", { name: "Java 설정 열기" }));
    expect(onAction).toHaveBeenCalledWith("java", "a");
    expect(screen.getByText("관련 실행 로그 보기").closest("details")?.open).toBe(false);

    fireEvent.click(button("진단 내용 복사"));
    await settle();
    expect(writeText).toHaveBeenCalledWith(
      [
        "Java 버전이 맞지 않습니다",
        "확인된 내용: 이 클래스는 Java 21 이상을 요구합니다.",
        "가능한 원인: 선택한 Java 런타임이 낮습니다.",
        "근거:",
        "java.lang.UnsupportedClassVersionError: class file version 65.0",
        "권장 조치:",
        "설정 → Java에서 Java 21을 확인하세요.",
        "다시 실행하세요.",
        "",
        "포트 사용 중",
        "확인된 내용: 주소가 사용 중입니다.",
        "가능한 원인: 다른 서버",
        "근거:",
        "권장 조치:",
        "끄세요.",
      ].join("\n"),
    );
    expect(button("복사됨")).toBeTruthy();
  });

  it("a server reads its own diagnosis, offers the server screens and no anchor", async () => {
    fakeShell.handlers.set("diagnose_server", () => ({
      ...javaFinding,
      findings: [{ ...javaFinding.findings[0], action: "verify_files" }, { ...javaFinding.findings[0], id: "x", action: "storage" }],
    }));
    renderSheet(true);
    await settle();
    expect(fakeShell.namesCalled()).toEqual(["diagnose_server"]);
    expect(document.querySelector(".management-location")?.textContent).toBe("서버 / 야생 생존");
    expect(screen.getAllByRole("button", { name: /서버 관리로 이동|저장 공간 열기/ }).map((b) => b.textContent)).toEqual([
      "서버 관리로 이동",
      "저장 공간 열기",
    ]);
    expect(document.querySelector(".anchor-panel")).toBeNull();
  });

  it("while it runs nothing can be copied or run again; a failure shows the back end's sentence", async () => {
    const pending = deferred<LogDiagnosis>();
    fakeShell.handlers.set("diagnose_instance", () => pending.promise);
    renderSheet();
    await settle();
    expect(screen.getByText("최근 실행 로그를 분석하고 있습니다…")).toBeTruthy();
    expect([button("진단 내용 복사").disabled, button(/다시 분석/).disabled]).toEqual([true, true]);
    await act(async () => pending.reject("인스턴스를 찾을 수 없습니다."));
    expect(screen.getByRole("alert").textContent).toBe("인스턴스를 찾을 수 없습니다.");
    expect(button(/다시 분석/).disabled).toBe(false);
  });

  it("the answer for an earlier target arriving late is dropped", async () => {
    const slow = deferred<LogDiagnosis>();
    fakeShell.handlers.set("diagnose_instance", () => slow.promise);
    const sheet = (id: string) => (
      <NavigationGuard>
        <DiagnosisSheet target={{ id, name: id, server: false }} onClose={() => {}} onAction={() => {}} />
      </NavigationGuard>
    );
    const { rerender } = render(sheet("a"));
    await settle();
    fakeShell.handlers.set("diagnose_instance", () => ({ ...javaFinding, findings: [javaFinding.findings[1]] }));
    rerender(sheet("b"));
    await settle();
    await act(async () => slow.resolve(javaFinding));
    expect(Array.from(document.querySelectorAll(".diagnosis-finding h3"), (h) => h.textContent)).toEqual(["포트 사용 중"]);
  });
});

describe("브이앵커", () => {
  const openPanel = async () => {
    renderSheet();
    await settle();
    fireEvent.click(screen.getByText("브이앵커"));
  };

  it("reads the current state, saves it as the baseline and compares a later state with it", async () => {
    await openPanel();
    expect(screen.getByText("게임이 잘될 때 기준점을 저장해 두면, 나중에 바뀐 설정과 모드를 찾을 수 있어요.")).toBeTruthy();
    fireEvent.click(button("현재 구성 확인"));
    await settle();
    expect(fakeShell.namesCalled()).toEqual(["diagnose_instance", "snapshot", "mod_match_snapshot", "snapshot"]);
    expect(screen.getByText("1.21.1 · Fabric 0.16.9 · 4096 MiB · 활성 모드 1개")).toBeTruthy();
    fireEvent.click(button("기준점 만들기"));
    expect(screen.getByRole("group", { name: "기준점 저장 확인" }).textContent).not.toContain("이전 기준점을 덮어씁니다.");
    fireEvent.click(button("이 구성 저장"));
    expect(screen.getByRole("status").textContent).toBe("이 인스턴스의 실행 기준점을 저장했습니다.");
    const stored = JSON.parse(window.localStorage.getItem(`${anchorKeyPrefix}a`)!);
    expect(stored.active).toEqual([[fingerprint("a"), "sodium.jar"]]);
    expect([stored.ram, stored.width, stored.autoJava]).toEqual([4096, 0, true]);
    expect(screen.queryByText("1.21.1 · Fabric 0.16.9 · 4096 MiB · 활성 모드 1개")).toBeNull();

    // Later: more memory and the disabled mod turned on.
    snapshots = [{ ...emptySnapshot, instances: [record({ memory_mb: 6144 })] } as AppSnapshot];
    snapshots.push(snapshots[0]);
    answerScan([
      { name: "sodium.jar", enabled: true, fingerprint: fingerprint("a") },
      { name: "old.jar", enabled: true, fingerprint: fingerprint("b") },
    ]);
    fireEvent.click(button("지금과 비교"));
    await settle();
    expect(screen.getByText("기준점과 달라진 항목")).toBeTruthy();
    const table = screen.getByRole("table", { name: "설정 변화" });
    expect(within(table).getAllByRole("row").map((r) => r.textContent)).toEqual(["설정기준점현재", "메모리4096 MiB6144 MiB"]);
    expect(screen.getByText("활성 모드 1개 → 2개")).toBeTruthy();
    expect(screen.getByText("새로 켜진 파일 1개").closest("details")?.textContent).toContain("old.jar");
    fireEvent.click(button("기준점 교체"));
    expect(screen.getByRole("group", { name: "기준점 저장 확인" }).textContent).toContain("이전 기준점을 덮어씁니다. 게임이 잘되는");
  });

  it.each([
    ["an OptiFine instance", [record({ loader: "optifine", loader_version: "HD_U_J1" })], true],
    ["an imported version", [record({ imported_version: "custom-1" })], false],
    ["a missing loader version", [record({ loader_version: null })], false],
    ["a revision changed between the reads", [record(), record({ updated_at: "r2" })], true],
  ])("%s cannot be read", async (_, instances, scans) => {
    snapshots = instances.map((i) => ({ ...emptySnapshot, instances: [i] }) as AppSnapshot);
    if (instances.length === 1 && scans) snapshots.push(snapshots[0]);
    if (scans && instances[0].loader === "optifine")
      fakeShell.handlers.set("mod_match_snapshot", () => ({ version: "1.21.1", loader: "optifine", loader_version: "HD_U_J1", files: [] }));
    await openPanel();
    fireEvent.click(button("현재 구성 확인"));
    await settle();
    expect(screen.getByText(readingFailure)).toBeTruthy();
    expect(screen.queryByRole("button", { name: "기준점 만들기" })).toBeNull();
    expect(fakeShell.namesCalled().includes("mod_match_snapshot")).toBe(scans);
  });

  it("an unreadable baseline can only be cleared, then a new one can be made", async () => {
    window.localStorage.setItem(`${anchorKeyPrefix}a`, JSON.stringify({ at: 1, version: "1.21.1" }));
    await openPanel();
    expect(screen.getByRole("alert").textContent).toBe("기준점을 읽지 못했습니다. 저장 공간을 확인하거나 기존 기준점을 지우세요.");
    expect(button("현재 구성 확인").disabled).toBe(true);
    fireEvent.click(button("기준점 지우기"));
    fireEvent.click(button("기준점만 삭제"));
    expect(window.localStorage.getItem(`${anchorKeyPrefix}a`)).toBeNull();
    expect(screen.getByRole("status").textContent).toBe("기준점만 지웠습니다.");
    expect(button("현재 구성 확인").disabled).toBe(false);
  });

  it("a refused storage write says so and keeps the old state", async () => {
    await openPanel();
    fireEvent.click(button("현재 구성 확인"));
    await settle();
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    fireEvent.click(button("기준점 만들기"));
    fireEvent.click(button("이 구성 저장"));
    setItem.mockRestore();
    expect(screen.getByRole("status").textContent).toBe("기준점을 바꾸지 못했습니다. 런처의 로컬 저장 공간을 확인하세요.");
    expect(button("현재 구성 확인")).toBeTruthy();
    expect(window.localStorage.getItem(`${anchorKeyPrefix}a`)).toBeNull();
  });
});
