import { render } from "@testing-library/react";
import { createElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

// The page reads the shell's platform flag once at load, so each case loads a fresh copy.
async function renderPage(linux: boolean) {
  vi.resetModules();
  vi.stubGlobal("__VARUNO_LINUX__", linux);
  vi.stubGlobal("__VARUNO_IPC__", { invoke: () => Promise.reject("없음"), listen: () => 1, unlisten: () => undefined });
  const { FriendsPage } = await import("./FriendsPage");
  const { viewForPath } = await import("../shell/navigation");
  const connection = { view: { started: false, name: "", peers: [] }, setView: () => undefined, readError: null, pending: 0 };
  const page = render(createElement(FriendsPage, { connection, instances: [], running: [], onPlay: () => undefined }));
  const first = page.container.querySelector(".friends-panel")!;
  const title = viewForPath("/friends").text;
  return { lines: [title, ...Array.from(first.querySelectorAll(":scope > p")).map((p) => p.textContent)], first };
}

afterEach(() => vi.unstubAllGlobals());

describe("the friends page's first lines", () => {
  it("on Linux say, title line first and before the connection is on, that hosting is closed and joining works", async () => {
    const { lines, first } = await renderPage(true);
    expect(lines).toEqual([
      "친구의 요청을 확인하고 친구가 초대한 Minecraft LAN 월드에 참가하세요.",
      "직접 연결을 켜고 친구 코드를 교환하세요. Linux에서는 내 월드를 친구에게 열 수 없고, 친구가 초대한 월드에는 참가할 수 있습니다.",
      "Minecraft LAN 호스팅의 프로세스 확인은 Windows에서 지원합니다.",
    ]);
    expect(first.textContent).not.toContain("브이파티에서는");
    // Joining a friend's world needs the connection: its form stays.
    expect(first.querySelector("form button[type=submit]")?.textContent).toBe("직접 연결 켜기");
  });

  it("elsewhere invite to host with 브이파티", async () => {
    const { lines, first } = await renderPage(false);
    expect(lines).toEqual([
      "친구의 요청을 확인하고 Minecraft LAN 월드에 초대하세요.",
      "직접 연결을 켜고 친구 코드를 교환하세요. 브이파티에서는 LAN에 공개한 월드로 여러 친구를 한 번에 초대할 수 있습니다.",
    ]);
    expect(first.querySelector(".hosting-closed")).toBeNull();
  });
});
