// The library's cards across the 2-second polls: a poll brings new objects for every instance, and
// only the card whose contents changed draws again; the others still act.
import { fakeShell } from "../test/fakeShell";
import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import { preloadScreens } from "../foundation/lazyScreen";
import type { AppSnapshot } from "../foundation/types";
import { instanceRecord as record, renderApp, settle, twoInstanceSnapshot } from "../test/launcherApp";

const drawnCards = vi.hoisted(() => [] as string[]);
vi.mock("./CoverImage", async (importOriginal) => {
  const real = await importOriginal<typeof import("./CoverImage")>();
  return {
    ...real,
    InstanceCoverImage: (props: Parameters<typeof real.InstanceCoverImage>[0]) => {
      if (props.small) drawnCards.push(props.instance.id);
      return real.InstanceCoverImage(props);
    },
  };
});

beforeAll(preloadScreens);

let snapshot: AppSnapshot;

beforeEach(() => {
  fakeShell.reset();
  document.body.innerHTML = "";
  drawnCards.length = 0;
  snapshot = twoInstanceSnapshot();
  fakeShell.handlers.set("snapshot", () => structuredClone(snapshot));
});

afterEach(() => {
  vi.useRealTimers();
});

it("a poll draws again only the card it changed, and a card not drawn again still acts", { timeout: 30_000 }, async () => {
  vi.useFakeTimers();
  await renderApp();
  expect(drawnCards).toContain("a");
  drawnCards.length = 0;

  snapshot = { ...snapshot, instances: [record("a", "야생 생존"), { ...record("b", "건축 놀이터"), name: "새 건축" }] };
  await act(async () => {
    vi.advanceTimersByTime(2000);
  });
  await settle();
  expect(screen.getByText("새 건축")).toBeTruthy();
  expect(drawnCards).toEqual(["b"]);

  // Card a, not drawn since the first poll, still acts: its favourite goes through the newest actions.
  fakeShell.handlers.set("set_instance_favorite", () => null);
  fireEvent.click(screen.getByRole("button", { name: "야생 생존 즐겨찾기" }));
  await settle();
  expect(fakeShell.calls.filter((c) => c.name === "set_instance_favorite").map((c) => c.args)).toEqual([
    { id: "a", favorite: true },
  ]);
});
