// The whole application inside the stand-in shell, for the tests that walk its screens.
import { act, render, screen } from "@testing-library/react";
import { NavigationGuard } from "../foundation/guard";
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
