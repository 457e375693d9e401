// The shell inside the desktop app: navigation closes the sheets and says where they belong,
// and each built screen opens from the opener its screen names.
import { fakeShell } from "../test/fakeShell";
import { act, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { preloadScreens } from "../foundation/lazyScreen";
import { defaultLayout, homeLayoutKey } from "../instances/homeLayout";
import type { AppSnapshot, Job } from "../foundation/types";
import { button, instanceRecord as record, renderApp, settle, sheetTitle, twoInstanceSnapshot } from "../test/launcherApp";

// The screens draw at once, as they do once their chunks are in.
beforeAll(preloadScreens);

let snapshot: AppSnapshot;
// The whole application renders many times over in each test; a loaded machine needs the margin.
const whole = { timeout: 30_000 };

beforeEach(() => {
  fakeShell.reset();
  document.body.innerHTML = "";
  snapshot = twoInstanceSnapshot();
  fakeShell.handlers.set("snapshot", () => snapshot);
  fakeShell.handlers.set("list_versions", () => [{ id: "1.21.1", type: "release", releaseTime: "2024-08-08T00:00:00Z" }]);
  fakeShell.handlers.set("list_custom_versions", () => []);
  fakeShell.handlers.set("list_loader_versions", () => [{ id: "0.16.9", label: "0.16.9", stable: true }]);
  fakeShell.handlers.set("list_worlds", () => ({ worlds: [], skipped: 0, truncated: false }));
  fakeShell.handlers.set("list_screenshots", () => ({ items: [], skipped: 0, truncated: false }));
  fakeShell.handlers.set("list_launch_presets", () => []);
});

const navButton = (name: string) =>
  screen.getByRole("navigation", { name: "주 메뉴" }).querySelector(`button[aria-label="${name}"]`) as HTMLButtonElement;
const locationLabel = () => document.querySelector(".topbar .location strong")?.textContent;
const current = () => document.querySelector("#primary-navigation [aria-current=page]")?.getAttribute("aria-label");

describe("navigation with sheets", whole, () => {
  it("a sheet reads 인스턴스; a sidebar entry closes it, also after 변경 버리고 나가기", async () => {
    await renderApp();
    fireEvent.click(button("선택 인스턴스 설정"));
    await settle();
    expect(sheetTitle()).toBe("인스턴스 설정");
    expect([locationLabel(), current()]).toEqual(["인스턴스", "인스턴스"]);

    // Unchanged: the entry of the view behind the sheet closes it at once.
    fireEvent.click(navButton("홈"));
    await settle();
    expect(sheetTitle()).toBeNull();
    expect([locationLabel(), current()]).toEqual(["홈", "홈"]);

    // Changed: the guard asks, and leaving closes the editor too.
    fireEvent.click(button("선택 인스턴스 설정"));
    await settle();
    fireEvent.change(screen.getByRole("textbox", { name: "이름" }), { target: { value: "바뀐 이름" } });
    fireEvent.click(navButton("다운로드"));
    expect(screen.getByText("저장하지 않고 나갈까요?")).toBeTruthy();
    fireEvent.click(button("변경 버리고 나가기"));
    await settle();
    expect(sheetTitle()).toBeNull();
    expect([locationLabel(), current()]).toEqual(["다운로드", "다운로드"]);
  });

  it("the world centre opened from the editor goes back to the editor on the same section", async () => {
    await renderApp();
    fireEvent.click(button("선택 인스턴스 설정"));
    await settle();
    fireEvent.click(within(screen.getByRole("navigation", { name: "인스턴스 설정 항목" })).getByRole("button", { name: "화면과 동작" }));
    fireEvent.click(button("월드 센터"));
    await settle();
    expect(sheetTitle()).toBe("월드 센터");
    expect(locationLabel()).toBe("인스턴스");
    fireEvent.click(button("돌아가기"));
    await settle();
    expect(sheetTitle()).toBe("인스턴스 설정");
    expect(document.querySelector(".editor-sections [aria-current=page]")?.textContent).toBe("화면과 동작");
    expect(document.activeElement?.textContent).toBe(" 월드 센터");

    fireEvent.click(button("실행 프리셋"));
    await settle();
    expect(sheetTitle()).toBe("실행 프리셋");
    expect(document.querySelector(".management-location")?.textContent).toBe("인스턴스 / 야생 생존");
    fireEvent.click(button("돌아가기"));
    await settle();
    expect(sheetTitle()).toBe("인스턴스 설정");
  });
});

describe("openers", whole, () => {
  it("the launch card's footer opens the cover, the compass and the play record", async () => {
    await renderApp();
    const card = screen.getByRole("region", { name: "게임 실행" });
    expect(card.querySelector("img")?.className).toBe("library-version-art");
    fireEvent.click(within(card).getByRole("button", { name: /내 표지/ }));
    expect(screen.getByRole("dialog", { name: "내 표지" })).toBeTruthy();
    fireEvent.click(button("확인 창 닫기"));
    fireEvent.click(within(card).getByRole("button", { name: /귀환 나침반/ }));
    expect(screen.getByRole("dialog", { name: "귀환 나침반" })).toBeTruthy();
    fireEvent.click(button("확인 창 닫기"));
    // Esc closes it wherever the focus stands: here on nothing inside it (a button that its own
    // click disabled let the focus go).
    fireEvent.click(within(card).getByRole("button", { name: /귀환 나침반/ }));
    (document.activeElement as HTMLElement | null)?.blur();
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "귀환 나침반" })).toBeNull();
    fireEvent.click(within(card).getByRole("button", { name: /내 플레이 기록/ }));
    await settle();
    expect(locationLabel()).toBe("설정");
    expect(document.querySelector(".settings-tabs [aria-current=page]")?.textContent).toBe("플레이 기록");
  });

  it("the instance list shows covers and offers the batch changes", async () => {
    window.localStorage.setItem("varuno.cover.1.a", JSON.stringify({ data: "data:image/jpeg;base64,AAAA", tint: "#336699" }));
    await renderApp();
    fireEvent.click(navButton("인스턴스"));
    await settle();
    const thumbnails = Array.from(document.querySelectorAll<HTMLImageElement>(".instance-card img"));
    expect(thumbnails.map((t) => [t.className, t.dataset.cover])).toEqual([
      ["library-thumbnail", "custom"],
      ["library-thumbnail", "version"],
    ]);
    fireEvent.click(button(/한꺼번에 관리/));
    await settle();
    expect(sheetTitle()).toBe("한꺼번에 관리");
  });

  it("the home widgets open the world and screenshot centres; 브이점프 opens the world map", async () => {
    const layout = defaultLayout().map((w) => (w.id === "worlds" || w.id === "screenshots" ? { ...w, visible: true } : w));
    window.localStorage.setItem(homeLayoutKey, JSON.stringify({ layout, presets: [] }));
    await renderApp();
    fireEvent.click(within(document.querySelector('[data-widget="worlds"]') as HTMLElement).getByRole("button"));
    await settle();
    expect(sheetTitle()).toBe("월드 센터");
    fireEvent.click(button("돌아가기"));
    await settle();
    fireEvent.click(within(document.querySelector('[data-widget="screenshots"]') as HTMLElement).getByRole("button", { name: "스크린샷 센터" }));
    await settle();
    expect(sheetTitle()).toBe("스크린샷 센터");

    fireEvent.click(button("빠른 작업"));
    fireEvent.change(screen.getByPlaceholderText("예: 하늘 백업, 1.21 RAM, 브이팔레트"), { target: { value: "건축 브이맵" } });
    fireEvent.click(screen.getByRole("button", { name: /브이맵 · 월드 저장 지도/ }));
    await settle();
    expect(sheetTitle()).toBe("월드 센터");
    expect(current()).toBe("인스턴스");
    expect(document.querySelector<HTMLSelectElement>("#management-host select")?.value).toBe("b");
  });

  it("the editor's tools all open their screens", async () => {
    await renderApp();
    fireEvent.click(button("선택 인스턴스 설정"));
    await settle();
    for (const later of ["모드 관리", "백업과 복원", "PC 최적화", "문제 진단"])
      expect(screen.queryByText(`${later} · 다음 업데이트에서 제공됩니다.`)).toBeNull();
    for (const name of ["PC 최적화", "모드 관리", "백업과 복원", "월드 센터", "스크린샷 센터", "실행 프리셋", "사용자 지정 버전 JSON 가져오기", "최근 실행 문제 진단"])
      expect(button(name).disabled).toBe(false);
  });
});

describe("the launch card after the game", whole, () => {
  const exited: Job = {
    id: "j1",
    instance_id: "a",
    status: "completed",
    phase: "game_exited",
    created_at: "2026-01-02T00:00:00Z",
    message: "게임이 종료되었습니다.",
    completed: 1,
    total: 1,
    bytes_per_second: 0,
  };

  it("a normal exit read back from history shows no card", async () => {
    snapshot = { ...snapshot, jobs: [exited] };
    await renderApp();
    expect(screen.queryByRole("region", { name: "Minecraft 실행 진행" })).toBeNull();
    document.body.innerHTML = "";
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  it("the card of a game this page saw running goes with its normal exit", async () => {
    vi.useFakeTimers();
    snapshot = { ...snapshot, jobs: [{ ...exited, phase: "game_running", message: "게임이 실행 중입니다." }], running: ["a"] };
    await renderApp();
    expect(screen.getByRole("region", { name: "Minecraft 실행 진행" })).toBeTruthy();
    // The exit event, then the next snapshot read without the running game.
    act(() => fakeShell.emit("launcher:job", exited));
    snapshot = { ...snapshot, jobs: [exited], running: [] };
    await act(async () => {
      vi.advanceTimersByTime(2000);
    });
    await settle();
    expect(screen.queryByRole("region", { name: "Minecraft 실행 진행" })).toBeNull();
  });
});

describe("a library of hundreds", whole, () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("홈 draws the cards a window shows at once and the others in the frames after", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
    const count = 400;
    snapshot = { ...snapshot, instances: Array.from({ length: count }, (_, n) => record(`i${n}`, `인스턴스 ${n}`)) };
    await renderApp();
    const names = () => Array.from(document.querySelectorAll(".library-instance-list .instance-identity strong"), (n) => n.textContent);
    expect(names().length).toBeGreaterThan(0);
    expect(names().length).toBeLessThan(count / 4);
    expect(document.querySelector(".instances-head .count")?.textContent).toBe(String(count));
    for (let frame = 0; frame < 20 && names().length < count; frame++) {
      await act(async () => {
        vi.advanceTimersByTime(20);
      });
    }
    expect(names()).toEqual(Array.from({ length: count }, (_, n) => `인스턴스 ${n}`));
  });
});
