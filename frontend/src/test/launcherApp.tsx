// The whole application inside the stand-in shell, for the tests that walk its screens.
import { act, render, screen } from "@testing-library/react";
import { NavigationGuard } from "../foundation/guard";
import { emptySnapshot, type AppSnapshot } from "../foundation/types";
import LauncherApp from "../shell/LauncherApp";

export const settle = () => act(async () => {});

/** An installed Fabric instance as the snapshot lists it. */
export const instanceRecord = (id: string, name: string) => ({
  id,
  name,
  version: "1.21.1",
  loader: "fabric",
  loader_version: "0.16.9",
  java_path: "",
  memory_mb: 4096,
  jvm_args: [],
  created_at: "2026-01-01T00:00:00Z",
  updated_at: "2026-01-01T00:00:00Z",
});

/** Two instances and a chosen offline account, where most walks through the shell start. */
export const twoInstanceSnapshot = (): AppSnapshot =>
  ({
    ...emptySnapshot,
    instances: [instanceRecord("a", "야생 생존"), instanceRecord("b", "건축 놀이터")],
    accounts: [{ id: "o1", name: "Test_1", kind: "offline" }],
    active_account_id: "o1",
  }) as AppSnapshot;

export async function renderApp() {
  render(
    <NavigationGuard>
      <LauncherApp />
    </NavigationGuard>,
  );
  await settle();
  await settle();
}

export const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;
export const sheetTitle = () => document.querySelector("#management-host h1")?.textContent ?? null;
