// The diagnosis sheet where the launcher offers it: the editor (and back), a failed job's row,
// the quick actions, and each finding's button carried out by the root.
import { fakeShell } from "../test/fakeShell";
import { fireEvent, screen, within } from "@testing-library/react";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { preloadScreens } from "../foundation/lazyScreen";
import type { AppSnapshot, Job } from "../foundation/types";
import { button, renderApp, settle, sheetTitle, twoInstanceSnapshot } from "../test/launcherApp";

beforeAll(preloadScreens);

const whole = { timeout: 30_000 };

const failed = (instance_id: string): Job => ({
  id: `j-${instance_id}`,
  instance_id,
  status: "failed",
  phase: "game_exited",
  created_at: "2026-01-02T00:00:00Z",
  message: "Minecraft가 종료 코드 1로 종료되었습니다. 실행 로그를 확인해 주세요.",
  completed: 0,
  total: 0,
  bytes_per_second: 0,
});

const finding = (action: string) => ({
  id: "x",
  title: `찾은 문제 ${action}`,
  observed: "본 것",
  possible_cause: "까닭",
  evidence: ["근거 줄"],
  steps: ["할 일"],
  action,
});

let snapshot: AppSnapshot;

beforeEach(() => {
  fakeShell.reset();
  document.body.innerHTML = "";
  window.localStorage.clear();
  snapshot = { ...twoInstanceSnapshot(), servers: [{ id: "s1", name: "마을 서버" }] } as AppSnapshot;
  fakeShell.handlers.set("snapshot", () => snapshot);
  fakeShell.handlers.set("list_versions", () => [{ id: "1.21.1", type: "release", releaseTime: "2024-08-08T00:00:00Z" }]);
  fakeShell.handlers.set("list_custom_versions", () => []);
  fakeShell.handlers.set("list_loader_versions", () => [{ id: "0.16.9", label: "0.16.9", stable: true }]);
  const answer = { recognized: true, log: "로그", findings: ["java", "verify_files", "instance", "other"].map(finding) };
  fakeShell.handlers.set("diagnose_instance", () => answer);
  fakeShell.handlers.set("diagnose_server", () => answer);
  fakeShell.handlers.set("repair_instance", () => failed("a"));
});

const locationLabel = () => document.querySelector(".topbar .location")?.textContent;
const findingButton = (action: string) =>
  within(screen.getByText(`찾은 문제 ${action}`).closest("article")!).getByRole("button") as HTMLButtonElement;

describe("the diagnosis sheet's openers and actions", whole, () => {
  it("opens from the editor over the section it was on and goes back there", async () => {
    await renderApp();
    fireEvent.click(button("선택 인스턴스 설정"));
    await settle();
    fireEvent.click(within(screen.getByRole("navigation", { name: "인스턴스 설정 항목" })).getByRole("button", { name: "실행 환경" }));
    fireEvent.click(button("최근 실행 문제 진단"));
    await settle();
    expect(sheetTitle()).toBe("문제 진단");
    expect(document.querySelector(".management-location")?.textContent).toBe("인스턴스 / 야생 생존");
    expect(locationLabel()).toBe("인스턴스");
    expect(fakeShell.calls.filter((c) => c.name === "diagnose_instance").map((c) => c.args)).toEqual([{ id: "a" }]);
    fireEvent.click(button("돌아가기"));
    await settle();
    expect(sheetTitle()).toBe("인스턴스 설정");
    expect(document.querySelector(".editor-sections [aria-current=page]")?.textContent).toBe("실행 환경");
  });

  it("each finding's button closes the sheet and opens the screen that helps", async () => {
    await renderApp();
    const open = async () => {
      fireEvent.click(button("빠른 작업"));
      fireEvent.change(screen.getByPlaceholderText("예: 하늘 백업, 1.21 RAM, 브이팔레트"), { target: { value: "야생 충돌" } });
      fireEvent.click(within(document.querySelector("dialog[open]") as HTMLElement).getByRole("button", { name: /문제 진단/ }));
      await settle();
      expect(sheetTitle()).toBe("문제 진단");
    };
    await open();
    expect(findingButton("java").textContent).toBe("Java 설정 열기");
    fireEvent.click(findingButton("java"));
    await settle();
    expect([sheetTitle(), locationLabel()]).toEqual([null, "설정Java"]);

    await open();
    expect(findingButton("other").textContent).toBe("설정 확인");
    fireEvent.click(findingButton("other"));
    await settle();
    expect(locationLabel()).toBe("설정화면과 테마");

    await open();
    fireEvent.click(findingButton("instance"));
    await settle();
    expect(sheetTitle()).toBe("인스턴스 설정");

    await open();
    fireEvent.click(findingButton("verify_files"));
    await settle();
    await settle();
    expect(fakeShell.calls.filter((c) => c.name === "repair_instance").map((c) => c.args)).toEqual([{ id: "a" }]);
    expect([sheetTitle(), locationLabel()]).toEqual([null, "다운로드"]);
    expect(screen.getByText("검사·복구를 시작했습니다. 게임은 자동 실행하지 않습니다.")).toBeTruthy();
  });

  it("브이앵커's quick action opens the sheet with the anchor unfolded", async () => {
    await renderApp();
    fireEvent.click(button("빠른 작업"));
    fireEvent.change(screen.getByPlaceholderText("예: 하늘 백업, 1.21 RAM, 브이팔레트"), { target: { value: "건축 기준점" } });
    fireEvent.click(screen.getByRole("button", { name: /브이앵커 · 실행 기준점/ }));
    await settle();
    expect(sheetTitle()).toBe("문제 진단");
    expect(document.querySelector<HTMLDetailsElement>(".anchor-panel")?.open).toBe(true);
    expect(fakeShell.calls.filter((c) => c.name === "diagnose_instance").map((c) => c.args)).toEqual([{ id: "b" }]);
  });

  it("a failed server job's row opens the server's diagnosis, whose buttons lead to 서버", async () => {
    snapshot = { ...snapshot, jobs: [failed("server:s1"), failed("runtime:21")] };
    await renderApp();
    fireEvent.click(screen.getByRole("navigation", { name: "주 메뉴" }).querySelector('button[aria-label="다운로드"]')!);
    await settle();
    const row = screen.getByText("마을 서버").closest("article")!;
    expect(row.textContent).not.toContain("문제 진단 · 다음 업데이트에서 제공됩니다.");
    fireEvent.click(within(row).getByRole("button", { name: "문제 진단" }));
    await settle();
    expect(document.querySelector(".management-location")?.textContent).toBe("서버 / 마을 서버");
    expect(locationLabel()).toBe("서버");
    expect(fakeShell.calls.filter((c) => c.name === "diagnose_server").map((c) => c.args)).toEqual([{ id: "s1" }]);
    expect(document.querySelector(".anchor-panel")).toBeNull();
    expect(findingButton("verify_files").textContent).toBe("서버 관리로 이동");
    fireEvent.click(findingButton("verify_files"));
    await settle();
    expect([sheetTitle(), locationLabel()]).toEqual([null, "서버개요 / 마을 서버"]);
    expect(fakeShell.namesCalled()).not.toContain("repair_instance");
  });
});
