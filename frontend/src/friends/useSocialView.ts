// The friends picture for the whole page: read every 4.5 seconds after the previous cycle ended,
// asking the back end about up to eight friends a cycle while the direct connection is on.
import { useEffect, useRef, useState } from "react";
import { errorText, inDesktopShell, invokeCommand } from "../foundation/bridge";
import { nextSyncBatch, pendingCount, pollDelayMs, type SocialView } from "./social";

export interface SocialConnection {
  view: SocialView | undefined;
  setView: (view: SocialView) => void;
  readError: string | null;
  pending: number;
}

export function useSocialView(): SocialConnection {
  const [view, setView] = useState<SocialView>();
  const [readError, setReadError] = useState<string | null>(null);
  const index = useRef(0);

  useEffect(() => {
    if (!inDesktopShell) return;
    let alive = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const cycle = async () => {
      try {
        const first = await invokeCommand<SocialView>("social_view");
        if (!alive) return;
        setView(first);
        setReadError(null);
        if (first.started) {
          const batch = nextSyncBatch(first.peers, index.current);
          await Promise.allSettled(batch.ids.map((id) => invokeCommand("social_action", { action: { kind: "sync", id } })));
          index.current = batch.next;
          const again = await invokeCommand<SocialView>("social_view");
          if (alive) setView(again);
        }
      } catch (failure) {
        if (alive) setReadError(errorText(failure));
      }
      if (alive) timer = setTimeout(cycle, pollDelayMs);
    };
    void cycle();
    return () => {
      alive = false;
      if (timer) clearTimeout(timer);
    };
  }, []);

  return { view, setView, readError, pending: pendingCount(view) };
}
