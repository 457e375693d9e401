// The guard reads the forms' flags as the page shows them: a move asked for as soon as the end
// of the work is on screen is not held back by the busy flag of the frame before.
import { act, render, screen } from "@testing-library/react";
import { useLayoutEffect, useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { NavigationGuard, useGuardedNavigation, useUnsavedChanges } from "./guard";

function Saving({ busy }: { busy: boolean }) {
  useUnsavedChanges(false, busy);
  return <p>{busy ? "저장 중" : "저장했습니다."}</p>;
}

// Stands for the user's click that arrives once the page shows "저장했습니다.", which can come
// before React runs the effects of that frame when the machine is busy.
function LeaveWhenSaved({ busy, onStep }: { busy: boolean; onStep: () => void }) {
  const go = useGuardedNavigation();
  useLayoutEffect(() => {
    if (!busy) go(onStep);
  }, [busy, go, onStep]);
  return null;
}

function Page({ onStep }: { onStep: () => void }) {
  const [busy, setBusy] = useState(true);
  return (
    <NavigationGuard>
      <Saving busy={busy} />
      <LeaveWhenSaved busy={busy} onStep={onStep} />
      <button onClick={() => setBusy(false)}>끝</button>
    </NavigationGuard>
  );
}

describe("NavigationGuard flags", () => {
  it("a move right after the work ended goes ahead without the busy prompt", () => {
    const step = vi.fn();
    render(<Page onStep={step} />);
    act(() => screen.getByRole("button", { name: "끝" }).click());
    expect(screen.getByText("저장했습니다.")).toBeTruthy();
    expect(step).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
