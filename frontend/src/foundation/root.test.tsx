// The application root's state inside the desktop shell: the snapshot loop, the root events,
// the one-action rule and the preferences chain, against a fake shell bridge.
import { act, render, renderHook, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ShellIpc } from "./bridge";

const shell = vi.hoisted(() => {
  const listeners = new Map<number, { event: string; callback: (payload: unknown) => void }>();
  let next = 1;
  const fake = {
    invoke: (() => Promise.resolve(null)) as ShellIpc["invoke"],
    listen(event: string, callback: (payload: unknown) => void) {
      listeners.set(next, { event, callback });
      return next++;
    },
    unlisten(id: number) {
      listeners.delete(id);
    },
    emit(event: string, payload: unknown) {
      for (const entry of Array.from(listeners.values())) if (entry.event === event) entry.callback(payload);
    },
    listeners,
  };
  (globalThis as { __VARUNO_IPC__?: unknown }).__VARUNO_IPC__ = fake;
  return fake;
});

import { busyRefusal, firstSnapshotSettled, snapshotIntervalMs, startFirstSnapshot, usePreferences, useRunAction, useSnapshotLoop } from "./root";
import { defaultPreferences, emptySnapshot, type AppSnapshot, type Job } from "./types";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const job = (id: string, status = "running"): Job => ({
  id,
  instance_id: "i1",
  status,
  phase: "download",
  created_at: "2026-01-01T00:00:00Z",
  message: "",
  completed: 0,
  total: 0,
  bytes_per_second: 0,
});

const snapshotWith = (jobs: Job[]): AppSnapshot => ({ ...emptySnapshot, jobs });

/** The shell answers each read when the test says so. */
function deferredReads() {
  const reads: ReturnType<typeof deferred<AppSnapshot>>[] = [];
  shell.invoke = vi.fn(() => {
    const read = deferred<AppSnapshot>();
    reads.push(read);
    return read.promise;
  });
  return reads;
}

/** Lets pending promise callbacks run without moving fake time. */
const settle = () => act(async () => {});

beforeEach(() => {
  vi.useFakeTimers();
  shell.listeners.clear();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("snapshot loop", () => {
  it("reads at once, never overlaps, and waits the interval after each read ends", async () => {
    const reads: ReturnType<typeof deferred<AppSnapshot>>[] = [];
    shell.invoke = vi.fn((name: string) => {
      expect(name).toBe("snapshot");
      const read = deferred<AppSnapshot>();
      reads.push(read);
      return read.promise;
    });
    const errors: string[] = [];
    const { result } = renderHook(() => useSnapshotLoop((e) => errors.push(e), () => {}));
    expect(reads).toHaveLength(1);
    expect(result.current.loading).toBe(true);

    // A slow read: no second read starts however long it takes.
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(reads).toHaveLength(1);

    await act(async () => reads[0].resolve(snapshotWith([job("a")])));
    expect(result.current.loading).toBe(false);
    expect(result.current.loaded).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(snapshotIntervalMs - 1));
    expect(reads).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(reads).toHaveLength(2);

    // A failed read shows its sentence, keeps the last good state and the loop goes on.
    await act(async () => reads[1].reject("스냅샷을 읽지 못했습니다."));
    expect(errors).toEqual(["스냅샷을 읽지 못했습니다."]);
    expect(result.current.snapshot.jobs.map((j) => j.id)).toEqual(["a"]);
    await act(() => vi.advanceTimersByTimeAsync(snapshotIntervalMs));
    expect(reads).toHaveLength(3);
  });

  it("takes the read the page sent first instead of sending its own", async () => {
    const reads = deferredReads();
    startFirstSnapshot();
    startFirstSnapshot(); // one at a time
    expect(reads).toHaveLength(1);
    const { result } = renderHook(() => useSnapshotLoop(() => {}, () => {}));
    await settle();
    expect(reads).toHaveLength(1);
    expect(result.current.loading).toBe(true);
    await act(async () => reads[0].resolve(snapshotWith([job("early")])));
    expect(result.current.loading).toBe(false);
    expect(result.current.snapshot.jobs.map((j) => j.id)).toEqual(["early"]);
    await act(() => vi.advanceTimersByTimeAsync(snapshotIntervalMs));
    expect(reads).toHaveLength(2);
  });

  it("draws the first read's answer in its first render when it came before the loop", async () => {
    const reads = deferredReads();
    startFirstSnapshot();
    await act(async () => reads[0].resolve(snapshotWith([job("early")])));
    const renders: { loading: boolean; jobs: string[] }[] = [];
    const { result } = renderHook(() => {
      const state = useSnapshotLoop(() => {}, () => {});
      renders.push({ loading: state.loading, jobs: state.snapshot.jobs.map((j) => j.id) });
      return state;
    });
    expect(renders[0]).toEqual({ loading: false, jobs: ["early"] });
    expect(result.current.loaded).toBe(true);
    // The drawn answer counts as the first read: the next comes after the interval.
    await act(() => vi.advanceTimersByTimeAsync(snapshotIntervalMs - 1));
    expect(reads).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(reads).toHaveLength(2);
    await act(async () => reads[1].resolve(snapshotWith([job("next")])));
    expect(result.current.snapshot.jobs.map((j) => j.id)).toEqual(["next"]);
  });

  it.each([
    ["an answer within the wait", 10, (read: ReturnType<typeof deferred<AppSnapshot>>) => read.resolve(emptySnapshot), 10],
    ["a refusal within the wait", 10, (read: ReturnType<typeof deferred<AppSnapshot>>) => read.reject("실패"), 10],
    ["no answer", 80, () => {}, 50],
  ])("the first render waits for %s, and never longer than asked", async (_, answerAt, answer, settledAt) => {
    const reads = deferredReads();
    startFirstSnapshot();
    let settled = -1;
    const start = Date.now();
    void firstSnapshotSettled(50).then(() => {
      settled = Date.now() - start;
    });
    await act(() => vi.advanceTimersByTimeAsync(answerAt));
    answer(reads[0]);
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(settled).toBe(settledAt);
    // The read is still the loop's first.
    renderHook(() => useSnapshotLoop(() => {}, () => {}));
    expect(reads).toHaveLength(1);
  });

  it("a failed first read ends the loading state and leaves the flag unset", async () => {
    shell.invoke = vi.fn(() => Promise.reject("연결할 수 없습니다."));
    const errors: string[] = [];
    const { result } = renderHook(() => useSnapshotLoop((e) => errors.push(e), () => {}));
    await settle();
    expect(result.current.loading).toBe(false);
    expect(result.current.loaded).toBe(false);
    expect(errors).toEqual(["연결할 수 없습니다."]);
  });

  it("patches jobs and the notice from the root events", async () => {
    shell.invoke = vi.fn(() => Promise.resolve(snapshotWith([job("a"), job("b")])));
    const notices: string[] = [];
    const { result } = renderHook(() => useSnapshotLoop(() => {}, (n) => notices.push(n)));
    await settle();
    await settle();
    act(() => shell.emit("launcher:job", job("a", "completed")));
    act(() => shell.emit("launcher:job", job("c", "queued")));
    act(() => shell.emit("launcher:notice", "메모리 주의: 여유 메모리가 부족합니다."));
    expect(result.current.snapshot.jobs.map((j) => [j.id, j.status])).toEqual([
      ["b", "running"],
      ["a", "completed"],
      ["c", "queued"],
    ]);
    expect(notices).toEqual(["메모리 주의: 여유 메모리가 부족합니다."]);
  });

  it("drops answers and events that arrive after the root went away", async () => {
    const read = deferred<AppSnapshot>();
    shell.invoke = vi.fn(() => read.promise);
    const errors: string[] = [];
    const { result, unmount } = renderHook(() => useSnapshotLoop((e) => errors.push(e), () => {}));
    const before = result.current;
    await settle();
    unmount();
    await settle();
    expect(shell.listeners.size).toBe(0);
    await act(async () => read.resolve(snapshotWith([job("late")])));
    await act(() => vi.advanceTimersByTimeAsync(snapshotIntervalMs * 3));
    expect(shell.invoke).toHaveBeenCalledTimes(1);
    expect(result.current).toBe(before);
    expect(errors).toEqual([]);
  });
});

function ActionButtons({ action }: { action: () => Promise<unknown> }) {
  const refresh = vi.fn(() => Promise.resolve());
  const notices: string[] = [];
  const { runAction, busyLabel } = useRunAction(refresh, () => {}, (n) => notices.push(n));
  return (
    <>
      <button onClick={() => void runAction("설치 준비 중", action, "설치를 시작했습니다.")}>설치</button>
      <output data-testid="busy">{busyLabel}</output>
      <output data-testid="notices">{JSON.stringify(notices)}</output>
    </>
  );
}

describe("runAction", () => {
  it("refuses a second click in the same frame and runs the action once", async () => {
    const pending = deferred<void>();
    const action = vi.fn(() => pending.promise);
    const refresh = vi.fn(() => Promise.resolve());
    const notices: string[] = [];
    const { result } = renderHook(() => useRunAction(refresh, () => {}, (n) => notices.push(n)));

    let first!: Promise<boolean>;
    let second!: Promise<boolean>;
    act(() => {
      first = result.current.runAction("설치 준비 중", action, "설치를 시작했습니다.");
      second = result.current.runAction("설치 준비 중", action);
    });
    await expect(second).resolves.toBe(false);
    expect(action).toHaveBeenCalledTimes(1);
    expect(notices).toEqual(["", busyRefusal]);
    expect(result.current.busyLabel).toBe("설치 준비 중");

    await act(async () => pending.resolve());
    await expect(first).resolves.toBe(true);
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(notices.at(-1)).toBe("설치를 시작했습니다.");
    expect(result.current.busyLabel).toBe("");
  });

  it("two real clicks before any render start one action", async () => {
    const pending = deferred<void>();
    const action = vi.fn(() => pending.promise);
    render(<ActionButtons action={action} />);
    const button = screen.getByRole("button", { name: "설치" });
    act(() => {
      button.click();
      button.click();
    });
    expect(action).toHaveBeenCalledTimes(1);
    await act(async () => pending.resolve());
  });

  it("a failure goes to the error banner and the busy state ends", async () => {
    const errors: string[] = [];
    const refresh = vi.fn(() => Promise.resolve());
    const { result } = renderHook(() => useRunAction(refresh, (e) => errors.push(e), () => {}));
    let outcome!: Promise<boolean>;
    act(() => {
      outcome = result.current.runAction("저장 중", () => Promise.reject("이미 실행 준비 작업이 진행 중입니다."));
    });
    await expect(outcome).resolves.toBe(false);
    await settle();
    expect(errors).toEqual(["", "이미 실행 준비 작업이 진행 중입니다."]);
    expect(refresh).not.toHaveBeenCalled();
    expect(result.current.busyLabel).toBe("");
  });
});

describe("preferences", () => {
  function renderPreferences(loaded: boolean) {
    const setSnapshot = vi.fn();
    const hook = renderHook(
      ({ loaded: l }) =>
        usePreferences({
          snapshot: { ...emptySnapshot, preferences: { ...defaultPreferences, theme: "studio" } },
          loaded: l,
          setSnapshot,
        }),
      { initialProps: { loaded } },
    );
    return { ...hook, setSnapshot };
  }

  it("refuses to save before the preferences were read from a snapshot", () => {
    shell.invoke = vi.fn();
    const { result } = renderPreferences(false);
    act(() => void result.current.savePreferences({ ...defaultPreferences, theme: "arcade" }));
    expect(result.current.saveError).toBe(
      "저장된 설정을 먼저 읽어야 합니다. 연결이 복구되면 다시 변경해 주세요.",
    );
    expect(result.current.preferences.theme).toBe("forest");
    expect(shell.invoke).not.toHaveBeenCalled();
  });

  it("chains saves in order; a failed first save is left to the successor", async () => {
    const answers = [deferred<null>(), deferred<null>()];
    const sent: unknown[] = [];
    shell.invoke = vi.fn((name: string, args: object) => {
      expect(name).toBe("save_preferences");
      sent.push((args as { preferences: { theme: string } }).preferences.theme);
      return answers[sent.length - 1].promise;
    });
    const { result, setSnapshot } = renderPreferences(true);
    expect(result.current.preferences.theme).toBe("studio");
    expect(document.documentElement.dataset.theme).toBe("studio");

    act(() => void result.current.savePreferences({ ...result.current.preferences, theme: "arcade" }));
    act(() => void result.current.savePreferences({ ...result.current.preferences, theme: "conversation" }));
    await settle();
    expect(sent).toEqual(["arcade"]); // the second waits for the first
    expect(result.current.preferences.theme).toBe("conversation");
    expect(result.current.saveStatus).toBe("저장 중…");

    await act(async () => answers[0].reject("설정을 저장하지 못했습니다."));
    expect(sent).toEqual(["arcade", "conversation"]);
    expect(result.current.saveError).toBe("");
    expect(result.current.preferences.theme).toBe("conversation");

    await act(async () => answers[1].resolve(null));
    expect(result.current.saveStatus).toBe("저장됨");
    expect(result.current.saveError).toBe("");
    expect(setSnapshot).toHaveBeenCalledTimes(1);
    expect(JSON.parse(window.localStorage.getItem("varuno.appearance")!).theme).toBe("conversation");
  });

  it("the latest failed save puts the last saved preferences back", async () => {
    shell.invoke = vi.fn(() => Promise.reject("설정을 저장하지 못했습니다."));
    const { result } = renderPreferences(true);
    await act(() => result.current.savePreferences({ ...result.current.preferences, color_mode: "light" }));
    expect(result.current.preferences.color_mode).toBe("dark");
    expect(result.current.preferences.theme).toBe("studio");
    expect(result.current.saveStatus).toBe("");
    expect(result.current.saveError).toBe("설정을 저장하지 못했습니다.");
    expect(document.documentElement.dataset.mode).toBe("dark");
  });
});
