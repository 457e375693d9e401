// 브이점프 inside the desktop app: a server entry leads to that server's settings, the instance
// results open their sheets, and the friends jumps land in 친구.
import { fakeShell } from "../test/fakeShell";
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { preloadScreens } from "../foundation/lazyScreen";
import { emptySnapshot, type AppSnapshot } from "../foundation/types";
import { button, instanceRecord as record, renderApp, settle, sheetTitle } from "../test/launcherApp";

beforeAll(async () => {
  await preloadScreens();
  // jsdom lacks what a landing jump uses: CSS.escape and scrolling.
  Element.prototype.scrollIntoView ??= () => {};
  if (typeof globalThis.CSS?.escape !== "function")
    vi.stubGlobal("CSS", { ...globalThis.CSS, escape: (text: string) => text.replace(/["\\]/g, "\\$&") });
});

const whole = { timeout: 30_000 };

beforeEach(() => {
  fakeShell.reset();
  document.body.innerHTML = "";
  const snapshot = {
    ...emptySnapshot,
    instances: [record("a", "야생 생존"), record("b", "건축 놀이터")],
    servers: [
      { id: "s1", name: "마을 서버", version: "1.21.1", software: "paper" },
      { id: "s2", name: "섬 서버", version: "1.21.1", software: "paper" },
    ],
    accounts: [{ id: "o1", name: "Test_1", kind: "offline" }],
    active_account_id: "o1",
  } as AppSnapshot;
  fakeShell.handlers.set("snapshot", () => snapshot);
  fakeShell.handlers.set("server_console", () => []);
  fakeShell.handlers.set("lan_addresses", () => []);
  fakeShell.handlers.set("list_installed_mods", () => []);
});

const locationText = () => document.querySelector(".topbar .location")?.textContent;
const currentModsTab = () => document.querySelector(".mods-tabs [aria-current=page]")?.textContent?.trim();

async function choose(search: string, result: RegExp) {
  fireEvent.click(button("빠른 작업"));
  fireEvent.change(screen.getByPlaceholderText("예: 하늘 백업, 1.21 RAM, 브이팔레트"), { target: { value: search } });
  fireEvent.click(within(document.querySelector("dialog[open]") as HTMLElement).getByRole("button", { name: result }));
  await settle();
  await settle();
}

describe("브이점프 in the shell", whole, () => {
  it("a server entry closes the sheet and opens 서버 on that server's 설정 tab", async () => {
    await renderApp();
    await choose("건축 모드 관리", /모드 관리/);
    expect([sheetTitle(), currentModsTab()]).toEqual(["모드 관리", "모드 찾기"]);

    fireEvent.click(button("빠른 작업"));
    fireEvent.change(screen.getByPlaceholderText("예: 하늘 백업, 1.21 RAM, 브이팔레트"), { target: { value: "섬 서버" } });
    const entries = Array.from(document.querySelectorAll("dialog[open] .quick-result")).map((b) => b.textContent);
    expect(entries).toEqual(["서버 설정섬 서버"]);
    expect(document.querySelector("dialog[open] .quick-summary [role=status]")?.textContent).toBe("1개 작업");
    fireEvent.click(screen.getByRole("button", { name: /서버 설정/ }));
    await settle();
    await settle();
    expect(sheetTitle()).toBeNull();
    expect(locationText()).toBe("서버설정 / 섬 서버");
    expect(fakeShell.calls.filter((c) => c.name === "server_settings").map((c) => c.args)).toEqual([{ id: "s2" }]);

    // The same server asked for again opens its settings afresh.
    fireEvent.click(within(document.querySelector(".server-tabs") as HTMLElement).getByRole("button", { name: "개요" }));
    await choose("섬 서버", /서버 설정/);
    expect(locationText()).toBe("서버설정 / 섬 서버");
  });

  it("브이조합 opens the mods manager on 브이조합, 백업·복원 the instance backups", async () => {
    await renderApp();
    await choose("야생 브이조합", /브이조합 · 공통 버전 찾기/);
    expect([sheetTitle(), currentModsTab()]).toEqual(["모드 관리", "브이조합"]);
    expect(document.querySelector(".management-location")?.textContent).toBe("인스턴스 / 야생 생존");

    await choose("건축 되돌리기", /백업·복원/);
    expect(sheetTitle()).toBe("인스턴스 백업");
    expect(document.querySelector(".management-location")?.textContent).toBe("인스턴스 / 건축 놀이터");
  });

  it("브이파티 lands on its place in 친구", async () => {
    const scrolled = vi.spyOn(Element.prototype, "scrollIntoView");
    await renderApp();
    await choose("브이파티", /브이파티/);
    expect(locationText()).toBe("친구");
    await waitFor(() => expect((scrolled.mock.contexts[0] as HTMLElement | undefined)?.dataset.jump).toBe("party"));
    scrolled.mockRestore();
  });

  it("the alias dialog lists the servers and stores a server's alias", async () => {
    await renderApp();
    fireEvent.click(button("빠른 작업"));
    fireEvent.click(button("검색 별칭 관리"));
    const target = screen.getByRole("combobox", { name: "대상" }) as HTMLSelectElement;
    expect(Array.from(target.options).map((o) => o.textContent)).toEqual([
      "인스턴스 · 야생 생존",
      "인스턴스 · 건축 놀이터",
      "서버 · 마을 서버",
      "서버 · 섬 서버",
    ]);
    fireEvent.change(target, { target: { value: target.options[2].value } });
    fireEvent.change(screen.getByRole("textbox", { name: "별칭" }), { target: { value: " 친구섭 " } });
    fireEvent.click(button("별칭 저장"));
    await settle();
    expect(window.localStorage.getItem("varuno.alias.1.server:s1")).toBe("친구섭");
    fireEvent.change(screen.getByPlaceholderText("예: 하늘 백업, 1.21 RAM, 브이팔레트"), { target: { value: "친구섭" } });
    expect(Array.from(document.querySelectorAll("dialog[open] .quick-result")).map((b) => b.textContent)).toEqual([
      "서버 설정마을 서버친구섭",
    ]);
  });
});
