import { afterEach, describe, expect, it, vi } from "vitest";
import type { ShellIpc } from "./bridge";

// The bridge reads the page globals once at load, so each case loads a fresh copy.
async function loadBridge(globals: { __VARUNO_LINUX__?: unknown; __VARUNO_IPC__?: ShellIpc } = {}) {
  vi.resetModules();
  for (const [name, value] of Object.entries(globals)) vi.stubGlobal(name, value);
  return import("./bridge");
}

function fakeShell() {
  const callbacks = new Map<number, (payload: unknown) => void>();
  let nextId = 40;
  const shell = {
    invoke: vi.fn<ShellIpc["invoke"]>(),
    listen: vi.fn((_event: string, callback: (payload: unknown) => void) => {
      callbacks.set(++nextId, callback);
      return nextId;
    }),
    unlisten: vi.fn((id: number) => void callbacks.delete(id)),
  };
  // Delivers to whatever the shell still holds, like a queued dispatch would.
  const deliver = (id: number, payload: unknown) => callbacks.get(id)?.(payload);
  return { shell, deliver, callbacks };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("errorText", () => {
  it.each([
    [new Error("인스턴스를 찾을 수 없습니다."), "인스턴스를 찾을 수 없습니다."],
    [new TypeError("bad"), "bad"],
    ["이미 실행 중입니다.", "이미 실행 중입니다."],
    [42, "42"],
    [null, "null"],
    [undefined, "undefined"],
    [{ code: 1 }, "[object Object]"],
  ])("%o gives %s", async (failure, text) => {
    const { errorText } = await loadBridge();
    expect(errorText(failure)).toBe(text);
  });
});

describe("page flags", () => {
  it.each([
    [{}, false, false],
    [{ __VARUNO_LINUX__: "true" }, false, false],
    [{ __VARUNO_LINUX__: 1 }, false, false],
    [{ __VARUNO_LINUX__: true, __VARUNO_IPC__: fakeShell().shell }, true, true],
  ])("%o", async (globals, linux, desktop) => {
    const bridge = await loadBridge(globals);
    expect(bridge.isLinuxBuild).toBe(linux);
    expect(bridge.inDesktopShell).toBe(desktop);
  });
});

describe("invokeCommand", () => {
  it("outside the shell rejects at once with the desktop-only message", async () => {
    const { invokeCommand } = await loadBridge();
    const failure = await invokeCommand("snapshot").catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message.startsWith("데스크톱 앱에서 사용할 수 있습니다. ")).toBe(true);
    expect((failure as Error).message.length).toBeGreaterThan("데스크톱 앱에서 사용할 수 있습니다. ".length);
  });

  it("sends the name with the arguments, or an empty object when omitted", async () => {
    const { shell } = fakeShell();
    shell.invoke.mockResolvedValueOnce({ available: false }).mockResolvedValueOnce(null);
    const { invokeCommand } = await loadBridge({ __VARUNO_IPC__: shell });

    await expect(invokeCommand("launcher_update_status", { includePreview: false })).resolves.toEqual({
      available: false,
    });
    await expect(invokeCommand("snapshot")).resolves.toBeNull();
    expect(shell.invoke.mock.calls).toEqual([
      ["launcher_update_status", { includePreview: false }],
      ["snapshot", {}],
    ]);
  });

  it("passes the back end's rejection value on unchanged", async () => {
    const { shell } = fakeShell();
    const value = { sentence: "다른 작업이 진행 중입니다." };
    shell.invoke.mockRejectedValueOnce("다른 작업이 진행 중입니다.").mockRejectedValueOnce(value);
    const { invokeCommand } = await loadBridge({ __VARUNO_IPC__: shell });

    await expect(invokeCommand("install_instance", { id: "a" })).rejects.toBe("다른 작업이 진행 중입니다.");
    await expect(invokeCommand("install_instance", { id: "a" })).rejects.toBe(value);
  });
});

describe("listenEvent", () => {
  it("delivers payloads until unsubscribed, then drops late deliveries", async () => {
    const { shell, deliver, callbacks } = fakeShell();
    shell.unlisten.mockImplementation(() => {}); // a shell that keeps delivering after unlisten
    const { listenEvent } = await loadBridge({ __VARUNO_IPC__: shell });
    const seen: unknown[] = [];

    const unsubscribe = await listenEvent("launcher:job", (event) => seen.push(event));
    expect(shell.listen.mock.calls[0][0]).toBe("launcher:job");
    const id = shell.listen.mock.results[0].value as number;
    deliver(id, { id: "j1", status: "running" });
    await unsubscribe();
    deliver(id, { id: "j1", status: "done" });

    expect(seen).toEqual([{ event: "launcher:job", payload: { id: "j1", status: "running" } }]);
    expect(shell.unlisten).toHaveBeenCalledWith(id);
    expect(callbacks.has(id)).toBe(true);
  });

  it("keeps other subscribers and ignores a failing unlisten", async () => {
    const { shell, deliver } = fakeShell();
    const { listenEvent } = await loadBridge({ __VARUNO_IPC__: shell });
    const first = vi.fn();
    const second = vi.fn();
    const stopFirst = await listenEvent("launcher:notice", first);
    await listenEvent("launcher:notice", second);
    const [firstId, secondId] = shell.listen.mock.results.map((r) => r.value as number);

    shell.unlisten.mockImplementationOnce(() => {
      throw new Error("gone");
    });
    await expect(stopFirst()).resolves.toBeUndefined();
    await stopFirst();
    deliver(firstId, "a");
    deliver(secondId, "b");

    expect(shell.unlisten).toHaveBeenCalledTimes(1);
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith({ event: "launcher:notice", payload: "b" });
  });

  it("outside the shell resolves to a harmless unsubscribe", async () => {
    const { listenEvent } = await loadBridge();
    const unsubscribe = await listenEvent("launcher:job", () => {});
    await expect(unsubscribe()).resolves.toBeUndefined();
  });
});
