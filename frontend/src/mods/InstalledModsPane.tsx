// The installed-mods tab with its own requests: the version pins, the update review of the
// chosen candidates, and the update, removal and orphan plans, each asked through the sheet.
import { useEffect } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { InstalledModsTab } from "./InstalledModsTab";
import { updateSelection, type InstalledMod, type ModPlan } from "./modPlans";
import type { InstalledMods } from "./useInstalledMods";
import type { ModUpdateChecks } from "./useModUpdateChecks";

export interface InstalledModsPaneProps {
  instanceId: string;
  list: InstalledMods;
  updates: ModUpdateChecks;
  planning: string;
  jobActive: boolean;
  anyJobActive: boolean;
  applying: boolean;
  supported: boolean;
  /** Asks the sheet for a plan under `marker`; a failure goes to `failed`. */
  planRequest: (marker: string, run: () => Promise<ModPlan | null>, failed: (text: string) => void) => Promise<void>;
  askToggle: (mod: InstalledMod) => void;
  setError: (text: string) => void;
  setNotice: (text: string) => void;
}

export function InstalledModsPane(props: InstalledModsPaneProps) {
  const { instanceId: id, list, updates, planning, jobActive, anyJobActive, applying, supported, planRequest, setError, setNotice } = props;
  const { updateResults, deselected, setDeselected, policy, policyError, checking, setChecking } = updates;
  const { loadPolicy, savePolicy, checkAll, checkOne, setFileResult } = updates;

  useEffect(() => loadPolicy(), [loadPolicy]);

  const togglePin = async (mod: InstalledMod) => {
    if (jobActive || applying || planning || checking) return;
    setChecking(`pin:${mod.file_name}`);
    setError("");
    setNotice("");
    try {
      await invokeCommand("set_mod_pin", { id, fileName: mod.file_name, pinned: !mod.pinned });
      await list.loadList();
      setNotice(
        !mod.pinned
          ? `${mod.title} ${mod.version}을 고정했습니다. 자동 업데이트에서 제외하며 의존성·팩의 버전 교체도 다시 확인합니다.`
          : `${mod.title}의 버전 고정을 해제했습니다.`,
      );
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setChecking((c) => (c === `pin:${mod.file_name}` ? "" : c));
    }
  };

  const reviewSelected = () => {
    const { selected, reviewable } = updateSelection(updateResults, deselected);
    if (!reviewable) return;
    void planRequest(
      "all",
      () =>
        invokeCommand<ModPlan>("plan_mod_updates", {
          id,
          choices: selected.map((file) => ({ file_name: file, version_id: updateResults[file].info!.version_id })),
        }),
      setError,
    );
  };

  return (
    <InstalledModsTab
      state={{
        instanceId: id,
        installed: list.installed,
        icons: list.icons,
        listLoading: list.listLoading,
        listError: list.listError,
        shared: list.shared,
        updateResults,
        deselected,
        policy,
        policyError,
        checking,
        planning,
        jobActive,
        anyJobActive,
        applying,
        supported,
      }}
      actions={{
        reload: () => {
          setNotice("");
          void list.loadList();
        },
        reloadList: list.loadList,
        loadPolicy,
        savePolicy: (change) => void savePolicy(change),
        checkAll: () => void checkAll(),
        checkOne: (mod) => void checkOne(mod),
        reviewSelected,
        setDeselected,
        togglePin: (mod) => void togglePin(mod),
        askToggle: props.askToggle,
        planUpdate: (mod, versionId) =>
          void planRequest(
            mod.file_name,
            () => invokeCommand<ModPlan>("plan_mod_update", { id, fileName: mod.file_name, versionId }),
            (text) => setFileResult(mod.file_name, (r) => ({ ...r, error: text })),
          ),
        planOrphan: (fileName, revision) => {
          if (planning || jobActive || applying) return;
          void planRequest("orphan", () => invokeCommand<ModPlan>("plan_orphan_removal", { id, fileName, revision }), setError);
        },
        planRemove: (mod) => {
          setFileResult(mod.file_name, (r) => ({ ...r, error: undefined }));
          void planRequest(
            `remove:${mod.file_name}`,
            () => invokeCommand<ModPlan>("plan_mod_remove", { id, fileName: mod.file_name }),
            (text) => setFileResult(mod.file_name, (r) => ({ ...r, error: text })),
          );
        },
      }}
    />
  );
}
