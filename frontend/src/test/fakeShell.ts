// A stand-in for the desktop shell's bridge. Import it before anything that reads the bridge,
// so the page modules see themselves inside the shell.
import type { ShellIpc } from "../foundation/bridge";

type Handler = (args: Record<string, unknown>) => unknown;

const listeners = new Map<number, { event: string; callback: (payload: unknown) => void }>();
let next = 1;

interface FakeShell extends ShellIpc {
  handlers: Map<string, Handler>;
  calls: { name: string; args: Record<string, unknown> }[];
  emit(event: string, payload: unknown): void;
  namesCalled(): string[];
  reset(): void;
}

export const fakeShell: FakeShell = {
  /** Answers per command; a missing one rejects like the dispatcher does. */
  handlers: new Map<string, Handler>(),
  calls: [] as { name: string; args: Record<string, unknown> }[],
  invoke(name: string, args: object): Promise<unknown> {
    fakeShell.calls.push({ name, args: args as Record<string, unknown> });
    const handler = fakeShell.handlers.get(name);
    if (!handler) return Promise.reject(`Command ${name} not found`);
    try {
      return Promise.resolve(handler(args as Record<string, unknown>));
    } catch (failure) {
      return Promise.reject(failure);
    }
  },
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
  namesCalled() {
    return fakeShell.calls.map((c) => c.name);
  },
  reset() {
    fakeShell.handlers.clear();
    fakeShell.calls.length = 0;
  },
};

(globalThis as { __VARUNO_IPC__?: unknown }).__VARUNO_IPC__ = fakeShell;

export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
