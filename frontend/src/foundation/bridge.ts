// The page's only way to the back end: commands through the shell's script message
// handler, events dispatched into the page by the shell.

/** What the desktop shell injects before any page script runs. */
export interface ShellIpc {
  /** Resolves with the parsed JSON result (null for an empty success); rejects with the back end's parsed value. */
  invoke(command: string, args: object): Promise<unknown>;
  /** Returns the shell's handler id for this subscription. */
  listen(event: string, callback: (payload: unknown) => void): number;
  unlisten(id: number): void;
}

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export type EventHandler<T = unknown> = (event: ShellEvent<T>) => void;
export type Unsubscribe = () => Promise<void>;

interface PageGlobal {
  __VARUNO_LINUX__?: unknown;
  __VARUNO_IPC__?: ShellIpc;
}

const page = globalThis as PageGlobal;
const shell: ShellIpc | undefined = typeof page.__VARUNO_IPC__?.invoke === "function" ? page.__VARUNO_IPC__ : undefined;

/** The shell's start-up script sets the flag on Linux; read once at load. */
export const isLinuxBuild: boolean = page.__VARUNO_LINUX__ === true;

/** False when the page is opened as a plain preview (for example by the Vite dev server). */
export const inDesktopShell: boolean = shell !== undefined;

/**
 * The shell loads the page again after its web process died, with this mark on the address;
 * read once at load and taken off, so only that load shows the banner.
 */
function takeReloadMark(): boolean {
  if (typeof window === "undefined" || window.location.hash !== "#reloaded") return false;
  window.history.replaceState(null, "", window.location.pathname + window.location.search);
  return true;
}
export const pageWasReloaded: boolean = takeReloadMark();

export const outsideShellMessage =
  "데스크톱 앱에서 사용할 수 있습니다. make run으로 Varuno 창을 열어 확인해 주세요.";

export function invokeCommand<T = unknown>(name: string, args: object = {}): Promise<T> {
  if (shell === undefined) {
    return Promise.reject(new Error(outsideShellMessage));
  }
  // The rejection value is the back end's own sentence; pass it on untouched.
  try {
    return Promise.resolve(shell.invoke(name, args)) as Promise<T>;
  } catch (failure) {
    return Promise.reject(failure);
  }
}

export function errorText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

// Callbacks the page still wants. The shell may deliver an event that was already queued
// when a subscriber left; such a delivery finds no entry here and is dropped.
const registry = new Map<number, EventHandler>();
let nextKey = 1;

export async function listenEvent<T = unknown>(name: string, handler: EventHandler<T>): Promise<Unsubscribe> {
  if (shell === undefined) {
    // A preview receives no events; subscribing is harmless.
    return async () => {};
  }
  const key = nextKey++;
  registry.set(key, handler as EventHandler);
  let id: number;
  try {
    id = shell.listen(name, (payload) => registry.get(key)?.({ event: name, payload }));
  } catch (failure) {
    registry.delete(key);
    throw failure;
  }
  return async () => {
    if (!registry.delete(key)) return;
    try {
      shell.unlisten(id);
    } catch {
      // The page is leaving this screen either way.
    }
  };
}
