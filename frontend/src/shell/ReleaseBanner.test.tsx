// The new-release banner of the builds without the Linux flag, inside the shell: the automatic
// check waits for the first snapshot, and the banner leads to the tab 정보.
import { fakeShell } from "../test/fakeShell";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { preloadScreens } from "../foundation/lazyScreen";
import { NavigationGuard } from "../foundation/guard";
import { defaultPreferences, emptySnapshot } from "../foundation/types";
import LauncherApp from "./LauncherApp";

// The screens draw at once, as they do once their chunks are in.
beforeAll(preloadScreens);

const settle = () => act(async () => {});

beforeEach(() => {
  fakeShell.reset();
  fakeShell.handlers.set("ack_launcher_update_startup", () => null);
  fakeShell.handlers.set("launcher_update_notice", () => null);
  fakeShell.handlers.set("launcher_update_status", () => null);
  fakeShell.handlers.set("launcher_package_status", () => null);
  fakeShell.handlers.set("auto_check_launcher_update", () => ({
    status: "available",
    version: "0.4.0",
    preview: false,
    checked_at: "2026-12-19T05:00:00Z",
    notes: "",
  }));
});

function renderWith(autoCheck: boolean) {
  fakeShell.handlers.set("snapshot", () => ({
    ...emptySnapshot,
    preferences: { ...defaultPreferences, auto_check_updates: autoCheck },
  }));
  render(
    <NavigationGuard>
      <LauncherApp />
    </NavigationGuard>,
  );
}

describe("the new-release banner", () => {
  it("with the automatic check on, it shows the found version and opens the tab 정보", async () => {
    renderWith(true);
    await settle();
    await settle();
    expect(fakeShell.namesCalled().filter((n) => n === "auto_check_launcher_update")).toHaveLength(1);
    expect(screen.getByText("Varuno 0.4.0 새 버전 안내가 있습니다.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "업데이트 정보 보기" }));
    await settle();
    expect(screen.queryByText("Varuno 0.4.0 새 버전 안내가 있습니다.")).toBeNull();
    const tabs = screen.getByRole("navigation", { name: "설정 항목" });
    expect(tabs.querySelector('[aria-current="page"]')?.textContent).toBe("정보");
    expect(document.getElementById("launcher-update-title")?.textContent).toBe("런처 업데이트");
  });

  it("with the check off in the stored preferences, nothing is asked", async () => {
    renderWith(false);
    await settle();
    await settle();
    expect(fakeShell.namesCalled()).not.toContain("auto_check_launcher_update");
    expect(fakeShell.namesCalled()).toContain("launcher_update_notice");
  });
});
