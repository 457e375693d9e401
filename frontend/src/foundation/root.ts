// The application root's shared state: the snapshot with its refresh loop and root events,
// the one-action-at-a-time rule and the preferences with their saving.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { applyAppearance, readStoredAppearance, readSystemAppearance, storeAppearance } from "./appearance";
import { errorText, inDesktopShell, invokeCommand, listenEvent } from "./bridge";
import { defaultPreferences, emptySnapshot, withJob, type AppSnapshot, type Job, type Preferences } from "./types";

export const snapshotIntervalMs = 2000;
export const busyRefusal = "현재 작업이 끝난 후 다시 시도해 주세요.";
export const dataBusyLabel = "백업·복원 작업 중";
export const preferencesNotReadText = "저장된 설정을 먼저 읽어야 합니다. 연결이 복구되면 다시 변경해 주세요.";

/** A value that screens and callbacks read without re-subscribing. */
function useLatest<T>(value: T) {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}

export interface SnapshotState {
  snapshot: AppSnapshot;
  setSnapshot: React.Dispatch<React.SetStateAction<AppSnapshot>>;
  loading: boolean;
  loaded: boolean;
  refreshSnapshot: () => Promise<void>;
}

let firstRead: Promise<AppSnapshot> | undefined;
// The first read's answer once it has come and while the read is not taken: a loop starting
// then draws the library at once instead of a loading state first.
let firstAnswer: AppSnapshot | undefined;

/**
 * Sends the first `snapshot` read before anything is drawn, so the back end answers while the
 * page draws its frame; the snapshot loop takes this read as its first. Nothing while one is
 * on its way and not yet taken.
 */
export function startFirstSnapshot() {
  if (!inDesktopShell || firstRead) return;
  const read = invokeCommand<AppSnapshot>("snapshot");
  firstRead = read;
  read.then(
    (answer) => {
      if (firstRead === read && answer) firstAnswer = answer;
    },
    () => {}, // reported by the loop that takes it
  );
}

/**
 * Resolves once the first read has ended, or after `withinMs`: the page's first render then
 * shows the library at once when the answer comes soon, and the loading state only when not.
 */
export function firstSnapshotSettled(withinMs: number): Promise<void> {
  const read = firstRead;
  if (!read) return Promise.resolve();
  return new Promise((settled) => {
    const timer = setTimeout(settled, withinMs);
    const done = () => {
      clearTimeout(timer);
      settled();
    };
    read.then(done, done);
  });
}

/** The next read: the first one while it has not been taken, else a new one. */
function readSnapshot(): Promise<AppSnapshot> {
  const early = firstRead;
  firstRead = undefined;
  firstAnswer = undefined;
  return early ?? invokeCommand<AppSnapshot>("snapshot");
}

/**
 * Reads `snapshot` at once (taking the page's first read, drawn at once when its answer came
 * before the first render) and again 2,000 ms after each read ends, and applies the job and
 * notice events in between. Only inside the desktop shell.
 */
export function useSnapshotLoop(onError: (text: string) => void, onNotice: (text: string) => void): SnapshotState {
  // Read once per mount: the first read's answer when it came before the first render.
  const [answered] = useState(() => (inDesktopShell ? firstAnswer : undefined));
  const [snapshot, setSnapshot] = useState<AppSnapshot>(answered ?? emptySnapshot);
  const [loading, setLoading] = useState(inDesktopShell && !answered);
  const [loaded, setLoaded] = useState(answered !== undefined);
  const startedAnswered = useRef(answered !== undefined);
  const alive = useRef(false);
  const handlers = useLatest({ onError, onNotice });

  const refreshSnapshot = useCallback(async () => {
    if (!inDesktopShell) return;
    const next = await readSnapshot();
    if (!alive.current) return;
    setSnapshot(next);
    setLoaded(true);
    setLoading(false);
  }, []);

  useEffect(() => {
    if (!inDesktopShell) return;
    alive.current = true;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const read = () => {
      refreshSnapshot()
        .catch((failure: unknown) => {
          if (stopped) return;
          handlers.current.onError(errorText(failure));
          setLoading(false);
        })
        .finally(() => {
          if (!stopped) timer = setTimeout(read, snapshotIntervalMs);
        });
    };
    if (startedAnswered.current) {
      // The first read is already drawn: it counts as ended now.
      startedAnswered.current = false;
      if (firstAnswer === answered) {
        firstRead = undefined;
        firstAnswer = undefined;
      }
      timer = setTimeout(read, snapshotIntervalMs);
    } else {
      read();
    }
    return () => {
      stopped = true;
      alive.current = false;
      clearTimeout(timer);
    };
  }, [refreshSnapshot, handlers, answered]);

  // Subscribed in the commit that first draws the page: a page showing the library already
  // listens for what happens to it.
  useLayoutEffect(() => {
    if (!inDesktopShell) return;
    let stopped = false;
    const subscriptions = [
      listenEvent<Job>("launcher:job", (event) => {
        if (!stopped) setSnapshot((current) => withJob(current, event.payload));
      }),
      listenEvent<string>("launcher:notice", (event) => {
        if (!stopped) handlers.current.onNotice(String(event.payload));
      }),
    ];
    return () => {
      stopped = true;
      for (const subscription of subscriptions) {
        subscription.then((unsubscribe) => unsubscribe()).catch(() => {});
      }
    };
  }, [handlers]);

  return { snapshot, setSnapshot, loading, loaded, refreshSnapshot };
}

export type RunAction = (label: string, action: () => Promise<unknown>, successNotice?: string) => Promise<boolean>;

export interface ActionState {
  runAction: RunAction;
  busyLabel: string;
  /** Screens with long file work of their own hold the busy flag while it runs. */
  reportDataBusy: (busy: boolean) => void;
}

export function useRunAction(
  refreshSnapshot: () => Promise<void>,
  setError: (text: string) => void,
  setNotice: (text: string) => void,
): ActionState {
  // Set and read synchronously, so two clicks in one frame cannot both start.
  const busy = useRef(false);
  const dataBusy = useRef(false);
  const alive = useRef(true);
  const [busyLabel, setBusyLabel] = useState("");
  const latest = useLatest({ refreshSnapshot, setError, setNotice });

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const runAction = useCallback<RunAction>(
    async (label, action, successNotice) => {
      const { setError: error, setNotice: notice } = latest.current;
      if (busy.current) {
        notice(busyRefusal);
        return false;
      }
      busy.current = true;
      setBusyLabel(label);
      error("");
      notice("");
      try {
        await action();
        await latest.current.refreshSnapshot();
        if (alive.current && successNotice) notice(successNotice);
        return true;
      } catch (failure) {
        if (alive.current) error(errorText(failure));
        return false;
      } finally {
        busy.current = false;
        if (alive.current) setBusyLabel("");
      }
    },
    [latest],
  );

  const reportDataBusy = useCallback((held: boolean) => {
    if (held === dataBusy.current) return;
    if (held && busy.current) return;
    dataBusy.current = held;
    busy.current = held;
    setBusyLabel(held ? dataBusyLabel : "");
  }, []);

  return { runAction, busyLabel, reportDataBusy };
}

export interface PreferencesState {
  preferences: Preferences;
  savePreferences: (next: Preferences) => Promise<void>;
  saveStatus: string;
  saveError: string;
  /** True once the preferences were taken from a snapshot (inside the shell). */
  taken: boolean;
}

/**
 * The applied preferences: the stored appearance at first, the snapshot's once it is read,
 * then whatever the user saves. Saves reach the back end one after another in the order made.
 */
export function usePreferences(
  snapshotState: Pick<SnapshotState, "snapshot" | "loaded" | "setSnapshot">,
): PreferencesState {
  const [preferences, setPreferences] = useState<Preferences>(readStoredAppearance);
  const [saveStatus, setSaveStatus] = useState("");
  const [saveError, setSaveError] = useState("");
  const [taken, setTaken] = useState(false);
  const takenRef = useRef(false);
  const lastSaved = useRef<Preferences>(preferences);
  const sequence = useRef(0);
  const chain = useRef<Promise<void>>(Promise.resolve());
  const alive = useRef(true);
  const { snapshot, loaded, setSnapshot } = snapshotState;

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  useEffect(() => {
    if (!loaded || takenRef.current) return;
    const fromSnapshot = { ...defaultPreferences, ...snapshot.preferences };
    takenRef.current = true;
    lastSaved.current = fromSnapshot;
    setTaken(true);
    setPreferences(fromSnapshot);
  }, [loaded, snapshot.preferences]);

  useEffect(() => {
    storeAppearance(preferences);
    applyAppearance(preferences);
    if (typeof window.matchMedia !== "function") return;
    const queries = ["(prefers-color-scheme: dark)", "(prefers-reduced-motion: reduce)"].map((q) =>
      window.matchMedia(q),
    );
    const reapply = () => applyAppearance(preferences, readSystemAppearance());
    for (const query of queries) query.addEventListener?.("change", reapply);
    return () => {
      for (const query of queries) query.removeEventListener?.("change", reapply);
    };
  }, [preferences]);

  const savePreferences = useCallback(
    (next: Preferences): Promise<void> => {
      if (inDesktopShell && !takenRef.current) {
        setSaveError(preferencesNotReadText);
        return Promise.resolve();
      }
      setSaveError("");
      setPreferences(next);
      setSaveStatus("저장 중…");
      const mine = ++sequence.current;
      const latest = () => alive.current && mine === sequence.current;
      chain.current = chain.current.then(async () => {
        if (!inDesktopShell) {
          lastSaved.current = next;
          if (latest()) setSaveStatus("미리보기에 적용됨");
          return;
        }
        try {
          await invokeCommand("save_preferences", { preferences: next });
          lastSaved.current = next;
          if (!alive.current) return;
          setSnapshot((current) => ({ ...current, preferences: next }));
          if (latest()) setSaveStatus("저장됨");
        } catch (failure) {
          if (!latest()) return;
          setPreferences(lastSaved.current);
          setSaveStatus("");
          setSaveError(errorText(failure));
        }
      });
      return chain.current;
    },
    [setSnapshot],
  );

  return { preferences, savePreferences, saveStatus, saveError, taken };
}
