// The update checks of the installed mods: the results per file, the chosen candidates and the update policy.
import { useCallback, useRef, useState } from "react";
import { errorText, inDesktopShell, invokeCommand } from "../foundation/bridge";
import type { InstalledMod, UpdateInfo, UpdatePolicy, UpdateResult } from "./modPlans";

interface CheckResult {
  file_name: string;
  info?: UpdateInfo | null;
  error?: string | null;
  skipped?: string | null;
}

export interface ModUpdateChecksInput {
  id: string;
  jobActive: boolean;
  applying: boolean;
  /** The marker of the plan being asked for, or "". */
  planning: string;
  setError: (text: string) => void;
  setNotice: (text: string) => void;
}

export function useModUpdateChecks({ id, jobActive, applying, planning, setError, setNotice }: ModUpdateChecksInput) {
  const [updateResults, setUpdateResults] = useState<Record<string, UpdateResult>>({});
  const [deselected, setDeselected] = useState<Set<string>>(new Set());
  const [policy, setPolicy] = useState<UpdatePolicy | null>(null);
  const [policyError, setPolicyError] = useState("");
  // What is being checked: "all", "policy", "pin:<file>" or a file name.
  const [checking, setChecking] = useState("");
  const checkGeneration = useRef(0);

  const loadPolicy = useCallback(() => {
    if (!inDesktopShell) return;
    setPolicyError("");
    invokeCommand<UpdatePolicy>("mod_update_policy", { id }).then(setPolicy, (failure) => setPolicyError(errorText(failure)));
  }, [id]);

  const setFileResult = (file: string, change: (r: UpdateResult) => UpdateResult) =>
    setUpdateResults((all) => ({ ...all, [file]: change(all[file] ?? {}) }));

  const savePolicy = async (change: object) => {
    if (checking || jobActive || applying || planning) return;
    setChecking("policy");
    setPolicyError("");
    try {
      setPolicy(await invokeCommand<UpdatePolicy>("save_mod_update_policy", { id, change }));
      setUpdateResults({});
      setDeselected(new Set());
      setNotice("업데이트 정책을 저장했습니다. 후보를 다시 확인해 주세요.");
    } catch (failure) {
      setPolicyError(errorText(failure));
    } finally {
      setChecking("");
    }
  };

  const checkAll = async () => {
    const generation = ++checkGeneration.current;
    setChecking("all");
    setUpdateResults({});
    setError("");
    try {
      const answer = await invokeCommand<CheckResult[]>("check_mod_updates", { id });
      if (generation !== checkGeneration.current) return;
      const next: Record<string, UpdateResult> = {};
      for (const r of answer) next[r.file_name] = { info: r.info ?? undefined, error: r.error ?? undefined, note: r.skipped ?? undefined };
      setUpdateResults(next);
    } catch (failure) {
      if (generation === checkGeneration.current) setError(errorText(failure));
    } finally {
      if (generation === checkGeneration.current) setChecking("");
    }
  };

  const checkOne = async (mod: InstalledMod) => {
    const generation = ++checkGeneration.current;
    setChecking(mod.file_name);
    setFileResult(mod.file_name, () => ({}));
    try {
      const info = await invokeCommand<UpdateInfo>("check_mod_update", { id, fileName: mod.file_name });
      if (generation === checkGeneration.current) setFileResult(mod.file_name, () => ({ info }));
    } catch (failure) {
      if (generation === checkGeneration.current) setFileResult(mod.file_name, () => ({ error: errorText(failure) }));
    } finally {
      if (generation === checkGeneration.current) setChecking("");
    }
  };

  return {
    updateResults,
    setUpdateResults,
    deselected,
    setDeselected,
    policy,
    policyError,
    checking,
    setChecking,
    checkGeneration,
    loadPolicy,
    savePolicy,
    checkAll,
    checkOne,
    setFileResult,
  };
}

export type ModUpdateChecks = ReturnType<typeof useModUpdateChecks>;
