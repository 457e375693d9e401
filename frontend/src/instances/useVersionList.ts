// The editor's version list: the official and the imported lists read together, a waiting line
// once the official host has left the read unanswered a while, and a reload that takes the place
// of a read still running (the back end ends that one).
import { useCallback, useEffect, useRef, useState } from "react";
import { invokeCommand } from "../foundation/bridge";
import { combineVersionLists, hostWaitingAfterMs, type VersionEntry } from "./editor";

export function useVersionList() {
  const [versions, setVersions] = useState<VersionEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [waiting, setWaiting] = useState(false);
  const [error, setError] = useState("");
  const versionsRef = useRef(versions);
  versionsRef.current = versions;
  // The newest read; an answer of an older one is dropped.
  const read = useRef(0);
  const running = useRef(false);
  const timer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(timer.current), []);

  const load = useCallback(async () => {
    const mine = ++read.current;
    running.current = true;
    setLoading(true);
    setWaiting(false);
    setError("");
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => mine === read.current && setWaiting(true), hostWaitingAfterMs);
    // Imported custom versions are listed first; a failure of one list leaves the other.
    const [official, custom] = await Promise.allSettled([
      invokeCommand<VersionEntry[]>("list_versions"),
      invokeCommand<VersionEntry[]>("list_custom_versions"),
    ]);
    if (mine !== read.current) return;
    window.clearTimeout(timer.current);
    running.current = false;
    const next = combineVersionLists(versionsRef.current, official, custom);
    setVersions(next.versions);
    setError(next.error);
    setWaiting(false);
    setLoading(false);
  }, []);

  /** Reads the list the first time it is needed. */
  const ensure = useCallback(() => {
    if (versionsRef.current.length === 0 && !running.current) void load();
  }, [load]);

  return { versions, loading, waiting, error, load, ensure };
}
