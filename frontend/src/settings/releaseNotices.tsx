// The parts of the self-update screens that the shell shows outside the tab 정보: the notice
// about the last update and the automatic release check. The Linux build shows neither.
import { CircleAlert, X } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, inDesktopShell, invokeCommand, isLinuxBuild } from "../foundation/bridge";
import { IconButton } from "../foundation/controls";
import { useAlive } from "../foundation/useAlive";

export interface ReleaseStatus {
  status: "available" | "up_to_date" | "ahead" | "unavailable";
  version: string;
  preview: boolean;
  published_at?: string | null;
  checked_at: string;
  notes: string;
}

export const noticePollMs = 500;

export { useAlive };

/** The first banner of the content area: what became of the last update, once known. */
export function UpdateResultNotice() {
  const [notice, setNotice] = useState("");
  const [dismissing, setDismissing] = useState(false);
  const [failure, setFailure] = useState("");
  const alive = useAlive();

  useEffect(() => {
    if (!inDesktopShell || isLinuxBuild) return;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout>;
    const ask = () => {
      invokeCommand<{ ready: boolean; message: string } | null>("launcher_update_notice")
        .then((answer) => {
          if (stopped) return;
          if (answer && !answer.ready) timer = setTimeout(ask, noticePollMs);
          else setNotice(answer?.message ?? "");
        })
        .catch(() => {});
    };
    ask();
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, []);

  if (notice === "") return null;
  const dismiss = async () => {
    setDismissing(true);
    setFailure("");
    try {
      await invokeCommand("dismiss_launcher_update_notice");
      if (alive.current) setNotice("");
    } catch (error) {
      if (alive.current) setFailure(errorText(error));
    } finally {
      if (alive.current) setDismissing(false);
    }
  };
  return (
    <div className="banner launcher-update-banner" role="status" aria-label="업데이트 결과 알림">
      <span>{notice}</span>
      {failure && (
        <span role="alert" className="field-error">
          <CircleAlert size={16} aria-hidden="true" /> {failure}
        </span>
      )}
      <IconButton label="업데이트 결과 알림 닫기" disabled={dismissing} onClick={() => void dismiss()}>
        <X size={16} aria-hidden="true" />
      </IconButton>
    </div>
  );
}

/** The automatic release check behind the new-release banner. */
export function useAutomaticReleaseCheck(enabled: boolean, ready: boolean): { version: string | null; dismiss: () => void } {
  const [found, setFound] = useState<string | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const request = useRef<Promise<ReleaseStatus> | null>(null);
  const on = enabled && !isLinuxBuild;

  useEffect(() => {
    if (!on) {
      request.current = null;
      setFound(null);
      return;
    }
    if (!ready || !inDesktopShell) return;
    let current = true;
    if (!request.current) request.current = invokeCommand<ReleaseStatus>("auto_check_launcher_update");
    request.current
      .then((answer) => {
        if (current && answer.status === "available") {
          setFound(answer.version);
          setDismissed(false);
        }
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [on, ready]);

  const dismiss = useCallback(() => setDismissed(true), []);
  return { version: on && !dismissed ? found : null, dismiss };
}

/** The running launcher version is acknowledged once per page life, after the first snapshot. */
export function useStartupAcknowledgement(loaded: boolean, setError: (text: string) => void) {
  const acknowledged = useRef(false);
  useEffect(() => {
    if (!loaded || isLinuxBuild || acknowledged.current) return;
    acknowledged.current = true;
    invokeCommand("ack_launcher_update_startup").catch((failure) => setError(errorText(failure)));
  }, [loaded]);
}
