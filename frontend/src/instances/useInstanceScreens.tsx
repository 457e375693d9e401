// The application root's instance side, put together from its steps: the selected instance, the
// launch flow, which sheet is open (useSheetSlots) and the sheets themselves, the library's
// actions (favourite, folder, clone, removal, the recent log), the launch progress card and the
// dialogs of this part.
import { useCallback, useState } from "react";
import { inDesktopShell, invokeCommand } from "../foundation/bridge";
import { RemovalDialog } from "../foundation/RemovalDialog";
import { lazyScreen } from "../foundation/lazyScreen";
import type {
  DiagnosisSlot,
  EditorSlot,
  InstanceDestination,
  InstanceResult,
  InstanceScreensInput,
  LibraryActions,
  ToolSheet,
} from "./instanceScreens";
import { useDiagnosisSheet, useEditorSheet, useImportSheet, useToolSheet, type SheetContext } from "./instanceSheets";
import { latestJobOf, pendingJob, showLaunchCard } from "./jobs";
import type { JavaRuntime } from "./JavaSection";
import { LaunchProgressCard } from "./LaunchProgressCard";
import { ReturnCompassDialog } from "./openers";
import { useLaunchFlow } from "./useLaunchFlow";
import { useSheetSlots, type SheetSlots } from "./useSheetSlots";
import { useVersionList } from "./useVersionList";
import {
  favoriteIds,
  instanceRecords,
  isRunning,
  readSelectedId,
  selectedInstance,
  storeSelectedId,
  type InstanceRecord,
} from "./library";

// Each dialog arrives in a chunk of its own the first time it opens.
const NextActionDialog = lazyScreen(() => import("./NextActionDialog").then((m) => m.NextActionDialog));
const RecentLogDialog = lazyScreen(() => import("./LaunchLogViewer").then((m) => m.RecentLogDialog));
// The content of the tab Java of the view 설정.
const JavaSection = lazyScreen(() => import("./JavaSection").then((m) => m.JavaSection));

export type { DiagnosisSlot, EditorSlot, InstanceDestination, InstanceResult, InstanceScreensInput, LibraryActions, ToolSheet };

/** The selected instance, remembered on this PC. */
function useSelection(instances: InstanceRecord[]) {
  const [selectedId, setSelectedId] = useState(readSelectedId);
  const select = useCallback((id: string) => {
    setSelectedId(id);
    storeSelectedId(id);
  }, []);
  return { selected: selectedInstance(instances, selectedId), select };
}

/** A 브이점프 result for an instance, after the guard and closing the sheets. */
function useResultOpener(slots: SheetSlots, instances: InstanceRecord[], select: (id: string) => void) {
  const { setSheet, setDiagnosis, showEditor } = slots;
  return useCallback((id: string, result: InstanceResult, query?: string) => {
    select(id);
    const name = instances.find((i) => i.id === id)?.name ?? "";
    if (result === "atlas") setSheet({ kind: "worlds", id });
    else if (result === "optimization") setSheet({ kind: "optimization", id });
    else if (result === "mods" || result === "combinations")
      setSheet({ kind: "mods", id, category: result === "combinations" ? "compass" : undefined, query });
    else if (result === "backup") setSheet({ kind: "backups", id });
    else if (result === "diagnosis" || result === "anchor") setDiagnosis({ id, name, server: false, anchor: result === "anchor" });
    else showEditor({ target: id, field: result === "settings" ? undefined : result });
  }, [select, showEditor, instances, setSheet, setDiagnosis]);
}

export function useInstanceScreens(input: InstanceScreensInput) {
  const { snapshot, refreshSnapshot, runAction, busyLabel, view, navigateTo } = input;
  const instances = instanceRecords(snapshot);
  const busy = busyLabel !== "" || !inDesktopShell;
  const { selected, select } = useSelection(instances);
  const flow = useLaunchFlow(input, select, busy);
  const versionList = useVersionList();
  const slots = useSheetSlots(versionList.ensure);
  const { openEditor, openImport, openSheet, openDiagnosis, closeSheets } = slots;
  const [removing, setRemoving] = useState<InstanceRecord | null>(null);
  const [log, setLog] = useState<string | null>(null);
  const [compassId, setCompassId] = useState<string | null>(null);
  const compass = compassId === null ? undefined : instances.find((i) => i.id === compassId);
  const [created, setCreated] = useState<InstanceRecord | null>(null);
  const [dismissed, setDismissed] = useState("");
  const [runtimes, setRuntimes] = useState<JavaRuntime[]>([]);

  const readLog = async (id: string): Promise<boolean> => {
    let text = "";
    const done = await runAction("로그 확인 중", async () => {
      text = await invokeCommand<string>("recent_log", { id });
    });
    if (done) setLog(text);
    return done;
  };

  const context: SheetContext = { input, slots, instances, busy, select, launch: flow.launch, readLog };
  const editorSheet = useEditorSheet(context, versionList, setCreated);
  const toolSheet = useToolSheet(context);
  const diagnosisSheet = useDiagnosisSheet(context);
  const importSheet = useImportSheet(context);
  const openResult = useResultOpener(slots, instances, select);

  const actions: LibraryActions = {
    snapshot,
    busy,
    selected,
    pendingId: flow.pendingId,
    favorites: favoriteIds(snapshot),
    select,
    launch: (instance) => void flow.launch(instance),
    openEditor,
    openImport,
    openWorlds: (id) => openSheet({ kind: "worlds", id }),
    openScreenshots: (id, file) => openSheet({ kind: "screenshots", id, file }),
    openMods: (id, category) => openSheet({ kind: "mods", id, category }),
    openDiagnosis: (target) => openDiagnosis(target),
    openOptimization: (id) => openSheet({ kind: "optimization", id }),
    refreshSnapshot,
    toggleFavorite: (instance) =>
      runAction("인스턴스 즐겨찾기 저장 중", () =>
        invokeCommand("set_instance_favorite", { id: instance.id, favorite: !favoriteIds(snapshot).has(instance.id) }),
      ),
    openFolder: (instance) => void runAction("폴더 여는 중", () => invokeCommand("open_instance_folder", { id: instance.id })),
    clone: (instance) =>
      void runAction("인스턴스 복제 중", () => invokeCommand("clone_instance", { id: instance.id }), "인스턴스를 복제했습니다."),
    remove: (instance) => setRemoving(instance),
    runAction,
    navigateTo,
    promptWaiting: flow.promptWaiting,
  };

  // The card follows the selected instance's newest job, or the request being sent.
  const cardJob = selected
    ? flow.pendingId === selected.id
      ? pendingJob(selected.id)
      : latestJobOf(snapshot.jobs, selected.id)
    : undefined;
  const running = selected ? isRunning(snapshot, selected.id) : false;
  const progressCard =
    selected && showLaunchCard(cardJob, { onHome: view === "홈", running, dismissed }) ? (
      <LaunchProgressCard
        job={cardJob}
        instanceName={selected.name}
        running={running}
        hasAccount={flow.account !== undefined}
        onControl={(action) =>
          void runAction("작업 상태 변경 중", () => invokeCommand("control_job", { id: cardJob.id, action }))
        }
        onLog={() => void readLog(selected.id)}
        onDiagnose={() => openDiagnosis({ id: selected.id, name: selected.name, server: false })}
        onRetry={() => void flow.launch(selected)}
        onDismiss={() => setDismissed(cardJob.id)}
        onOpenAccounts={() => navigateTo("계정")}
      />
    ) : null;

  const dialogs = (
    <>
      {flow.prompts}
      {removing && (
        <RemovalDialog
          title="인스턴스를 삭제할까요?"
          name={removing.name}
          text="의 데이터는 복구를 위해 trash 폴더에 보관합니다. 라이브러리 목록에서는 제거됩니다."
          busy={busy}
          onCancel={() => setRemoving(null)}
          onConfirm={async () => {
            const id = removing.id;
            if (!(await runAction("제거 중", () => invokeCommand("delete_instance", { id, confirmed: true }), "제거했습니다."))) return;
            setRemoving(null);
            requestAnimationFrame(() => {
              const focus = document.activeElement;
              if (!focus || focus === document.body || focus.classList.contains("instance-more")) {
                document.querySelector<HTMLInputElement>('input[aria-label="인스턴스 검색"]')?.focus();
              }
            });
          }}
        />
      )}
      {log !== null && <RecentLogDialog text={log} onClose={() => setLog(null)} />}
      {compass && <ReturnCompassDialog instance={compass} onClose={() => setCompassId(null)} />}
      {created && (
        <NextActionDialog
          instance={created}
          onClose={() => setCreated(null)}
          onChoose={(word) => {
            const instance = created;
            setCreated(null);
            if (word === "play") void flow.launch(instance);
            else if (word === "settings") openEditor(instance.id);
            // The mods manager on the word's tab; "mods" is its search tab.
            else openSheet({ kind: "mods", id: instance.id, category: word === "mods" ? "" : word });
          }}
        />
      )}
    </>
  );

  /** Closes the sheets and every dialog of this part (the screen-share mode shows none). */
  const closeAll = () => {
    closeSheets();
    setCompassId(null);
    flow.closePrompts();
    setRemoving(null);
    setLog(null);
    setCreated(null);
  };

  const javaSection = <JavaSection runtimes={runtimes} onRuntimes={setRuntimes} runAction={runAction} busy={busy} />;
  const { editor, sheet, diagnosis, importing } = slots;

  return {
    actions,
    progressCard,
    sheets: (
      <>
        {editorSheet}
        {toolSheet}
        {diagnosisSheet}
        {importSheet}
      </>
    ),
    /** The location reads 인스턴스 while one of these sheets is open. */
    sheetOpen: editor !== null || sheet !== null || diagnosis !== null || importing,
    /** The view the open sheet belongs to: a server's diagnosis is part of 서버. */
    sheetView: (diagnosis?.server && !editor && !sheet && !importing ? "서버" : "인스턴스") as "서버" | "인스턴스",
    closeSheets,
    openResult,
    /** The return compass of an instance over the current screen. */
    openCompass: (id: string) => setCompassId(id),
    dialogs,
    javaSection,
    selected,
    launch: (i: InstanceRecord) => void flow.launch(i),
    closeAll,
  };
}
