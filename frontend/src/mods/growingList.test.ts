// How a long list is put into the page: in slices, a slice per frame, again from one slice when
// the search changes, and never shrinking when the same list is read again.
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useGrowingLimit } from "./growingLimit";
import { sliced, slicesWithinBudget } from "./virtualFolders";

describe("the slices of a long list", () => {
  it("cuts a list into slices with a shorter last one", () => {
    expect(sliced([1, 2, 3, 4, 5], 2)).toEqual([[1, 2], [3, 4], [5]]);
    expect(sliced([], 2)).toEqual([]);
  });

  it.each([
    [0, [[], []]],
    [1, [[[1, 2]], []]],
    [3, [[[1, 2], [3]], []]],
    [4, [[[1, 2], [3]], [[4, 5]]]],
    [99, [[[1, 2], [3]], [[4, 5], [6]]]],
  ])("a budget of %i rows takes whole slices across the groups in order", (limit, taken) => {
    const groups = [sliced([1, 2, 3], 2), sliced([4, 5, 6], 2)];
    const result = slicesWithinBudget(groups, limit);
    expect(result).toEqual(taken);
    // The slices handed on are the same ones, so a slice already drawn is not drawn again.
    result.flat().forEach((slice) => expect(groups.flat()).toContain(slice));
  });
});

describe("the growing limit", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
  });
  afterEach(() => vi.useRealTimers());
  const frame = () => act(() => void vi.advanceTimersByTime(20));

  it("adds a slice each frame up to the whole list, restarts for a new search and keeps its place on a reload", () => {
    const { result, rerender } = renderHook(({ total, restart }) => useGrowingLimit(total, restart, 30), {
      initialProps: { total: 100, restart: "" },
    });
    expect(result.current).toBe(30);
    frame();
    expect(result.current).toBe(60);
    frame();
    frame();
    expect(result.current).toBe(120);
    frame();
    expect(result.current).toBe(120);

    rerender({ total: 101, restart: "" });
    expect(result.current).toBe(120);
    rerender({ total: 40, restart: "sodium" });
    expect(result.current).toBe(30);
    frame();
    expect(result.current).toBe(60);
  });
});
