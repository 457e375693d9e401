// The application root's instance side: the selected instance, the launch flow, the instance
// actions (favourite, folder, clone, removal), the recent log, which sheet is open (the editor with
// its version list, a tool sheet, the diagnosis, the import) with the instance whose editor opened
// one, and the launch progress card.
import { useCallback, useEffect, useRef, useState } from "react";
import { activeAccount } from "../accounts/skinHead";
import { errorText, inDesktopShell, invokeCommand } from "../foundation/bridge";
import { RemovalDialog } from "../foundation/RemovalDialog";
import { useGuardedNavigation } from "../foundation/guard";
import type { Job } from "../foundation/types";
import { lazyScreen } from "../foundation/lazyScreen";
import type { DiagnosisTarget } from "./diagnosis";
import { combineVersionLists, type VersionEntry } from "./editor";
import type {
  DiagnosisSlot,
  EditorSlot,
  InstanceDestination,
  InstanceResult,
  InstanceScreensInput,
  LibraryActions,
  ToolSheet,
} from "./instanceScreens";
import type { EditorSection } from "./InstanceEditor";
import { latestJobOf, pendingJob, showLaunchCard } from "./jobs";
import type { JavaRuntime } from "./JavaSection";
import { InstanceToolSheet } from "./InstanceToolSheet";
import { LaunchProgressCard } from "./LaunchProgressCard";
import { AccountPromptDialog, ConflictDialog } from "./LaunchPrompts";
import { installStartedNotice, saveInstance, saveNewInstance } from "./instanceSaves";
import { ReturnCompassDialog } from "./openers";
import {
  favoriteIds,
  instanceRecords,
  isRunning,
  readSelectedId,
  selectedInstance,
  storeSelectedId,
  type InstanceRecord,
} from "./library";

// Each sheet and dialog arrives in a chunk of its own the first time it opens.
const InstanceEditorSheet = lazyScreen(() => import("./InstanceEditor").then((m) => m.InstanceEditorSheet));
const NextActionDialog = lazyScreen(() => import("./NextActionDialog").then((m) => m.NextActionDialog));
const RecentLogDialog = lazyScreen(() => import("./LaunchLogViewer").then((m) => m.RecentLogDialog));
const DiagnosisSheet = lazyScreen(() => import("./DiagnosisSheet").then((m) => m.DiagnosisSheet));
// The content of the tab Java of the view 설정.
const JavaSection = lazyScreen(() => import("./JavaSection").then((m) => m.JavaSection));
const OfficialImportSheet = lazyScreen(() =>
  import("../official_import/OfficialImportSheet").then((m) => m.OfficialImportSheet),
);

export type { DiagnosisSlot, EditorSlot, InstanceDestination, InstanceResult, InstanceScreensInput, LibraryActions, ToolSheet };

/** The settings section a finding's action names; any other word opens the appearance tab. */
function settingsFor(action: string): InstanceDestination {
  return action === "java" ? "Java" : action === "storage" ? "저장 공간" : action === "accounts" ? "계정" : "화면과 테마";
}

type ConflictPrompt = { instance: InstanceRecord; names: string[]; preset?: string };
type AccountPrompt = { instance: InstanceRecord; preset?: string };

export function useInstanceScreens(input: InstanceScreensInput) {
  const { snapshot, refreshSnapshot, runAction, busyLabel, error, setError, setNotice, preferences, view, navigateTo, onAddAccount } =
    input;
  const go = useGuardedNavigation();
  const instances = instanceRecords(snapshot);
  const [selectedId, setSelectedId] = useState(readSelectedId);
  const selected = selectedInstance(instances, selectedId);
  const [pendingId, setPendingId] = useState("");
  const [conflict, setConflict] = useState<ConflictPrompt | null>(null);
  const [accountPrompt, setAccountPrompt] = useState<AccountPrompt | null>(null);
  const [removing, setRemoving] = useState<InstanceRecord | null>(null);
  const [log, setLog] = useState<string | null>(null);
  const [editor, setEditor] = useState<EditorSlot>(null);
  const [sheet, setSheet] = useState<ToolSheet | null>(null);
  const [diagnosis, setDiagnosis] = useState<DiagnosisSlot | null>(null);
  const [importing, setImporting] = useState(false);
  // The instance an import made: shown once the sheet and its guard entry are gone.
  const [imported, setImported] = useState<{ id: string; notice: string } | null>(null);
  // The instance whose editor opened the current sheet, and the editor's section then.
  const [back, setBack] = useState<{ id: string; section?: EditorSection } | null>(null);
  const [compassId, setCompassId] = useState<string | null>(null);
  const compass = compassId === null ? undefined : instances.find((i) => i.id === compassId);
  const [created, setCreated] = useState<InstanceRecord | null>(null);
  const [dismissed, setDismissed] = useState("");
  const [runtimes, setRuntimes] = useState<JavaRuntime[]>([]);
  const [versions, setVersions] = useState<VersionEntry[]>([]);
  const [versionsLoading, setVersionsLoading] = useState(false);
  const [versionsError, setVersionsError] = useState("");
  const versionsRef = useRef(versions);
  versionsRef.current = versions;
  const busy = busyLabel !== "" || !inDesktopShell;
  const account = activeAccount(snapshot.accounts, snapshot.active_account_id);
  const latest = useRef({ snapshot, account });
  latest.current = { snapshot, account };

  const select = useCallback((id: string) => {
    setSelectedId(id);
    storeSelectedId(id);
  }, []);

  const launch = useCallback(
    async (instance: InstanceRecord, allowMultiple = false, accountChosen = false, preset?: string) => {
      if (!allowMultiple) {
        setPendingId(instance.id);
        let names: string[];
        try {
          names = await invokeCommand<string[]>("launch_conflicts", { id: instance.id });
        } catch (failure) {
          setError(errorText(failure));
          return;
        } finally {
          setPendingId("");
        }
        if (names.length > 0) {
          setConflict({ instance, names, preset });
          return;
        }
      }
      select(instance.id);
      navigateTo("홈");
      if (!accountChosen && !latest.current.account) {
        setAccountPrompt({ instance, preset });
        return;
      }
      setPendingId(instance.id);
      try {
        await runAction("실행 준비 중", () =>
          invokeCommand<Job>("install_instance", {
            id: instance.id,
            launch: true,
            allowMultiple,
            ...(preset !== undefined ? { preset } : {}),
          }),
        );
      } finally {
        setPendingId("");
      }
    },
    [navigateTo, runAction, select, setError],
  );

  const loadVersions = useCallback(async () => {
    setVersionsLoading(true);
    setVersionsError("");
    // Imported custom versions are listed first; a failure of one list leaves the other.
    const [official, custom] = await Promise.allSettled([
      invokeCommand<VersionEntry[]>("list_versions"),
      invokeCommand<VersionEntry[]>("list_custom_versions"),
    ]);
    const next = combineVersionLists(versionsRef.current, official, custom);
    setVersions(next.versions);
    setVersionsError(next.error);
    setVersionsLoading(false);
  }, []);

  const showEditor = useCallback(
    (slot: NonNullable<EditorSlot>) => {
      setEditor(slot);
      if (versionsRef.current.length === 0) void loadVersions();
    },
    [loadVersions],
  );

  const openEditor = useCallback(
    (target: string, field?: "memory" | "java") => go(() => showEditor(target === "new" ? { target } : { target, field })),
    [go, showEditor],
  );

  /** Opens a tool sheet in place of every other; from the editor, closing it returns there. */
  const openSheet = useCallback(
    (next: ToolSheet, from?: { id: string; section?: EditorSection }) =>
      go(() => {
        setEditor(null);
        setDiagnosis(null);
        setBack(from ?? null);
        setSheet(next);
      }),
    [go],
  );

  const openDiagnosis = useCallback(
    (next: DiagnosisSlot, from?: { id: string; section?: EditorSection }) =>
      go(() => {
        setEditor(null);
        setSheet(null);
        setBack(from ?? null);
        setDiagnosis(next);
      }),
    [go],
  );

  const openImport = useCallback(
    () =>
      go(() => {
        setEditor(null);
        setSheet(null);
        setDiagnosis(null);
        setBack(null);
        setImporting(true);
      }),
    [go],
  );

  const closeSheet = () => {
    setSheet(null);
    setDiagnosis(null);
    setBack(null);
    if (back) showEditor({ target: back.id, section: back.section });
  };

  /** Closes every sheet (the caller went through the guard). */
  const closeSheets = useCallback(() => {
    setEditor(null);
    setSheet(null);
    setDiagnosis(null);
    setBack(null);
    setImporting(false);
  }, []);

  /** A 브이점프 result for an instance, after the guard and closing the sheets. */
  const openResult = useCallback(
    (id: string, result: InstanceResult, query?: string) => {
      select(id);
      const name = instances.find((i) => i.id === id)?.name ?? "";
      if (result === "atlas") setSheet({ kind: "worlds", id });
      else if (result === "optimization") setSheet({ kind: "optimization", id });
      else if (result === "mods" || result === "combinations")
        setSheet({ kind: "mods", id, category: result === "combinations" ? "compass" : undefined, query });
      else if (result === "backup") setSheet({ kind: "backups", id });
      else if (result === "diagnosis" || result === "anchor") setDiagnosis({ id, name, server: false, anchor: result === "anchor" });
      else showEditor({ target: id, field: result === "settings" ? undefined : result });
    },
    [select, showEditor, instances],
  );

  const readLog = async (id: string): Promise<boolean> => {
    let text = "";
    const done = await runAction("로그 확인 중", async () => {
      text = await invokeCommand<string>("recent_log", { id });
    });
    if (done) setLog(text);
    return done;
  };

  const actions: LibraryActions = {
    snapshot,
    busy,
    selected,
    pendingId,
    favorites: favoriteIds(snapshot),
    select,
    launch: (instance) => void launch(instance),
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
    promptWaiting: conflict !== null || accountPrompt !== null,
  };

  // The card follows the selected instance's newest job, or the request being sent.
  const cardJob = selected
    ? pendingId === selected.id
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
        hasAccount={account !== undefined}
        onControl={(action) =>
          void runAction("작업 상태 변경 중", () => invokeCommand("control_job", { id: cardJob.id, action }))
        }
        onLog={() => void readLog(selected.id)}
        onDiagnose={() => openDiagnosis({ id: selected.id, name: selected.name, server: false })}
        onRetry={() => void launch(selected)}
        onDismiss={() => setDismissed(cardJob.id)}
        onOpenAccounts={() => navigateTo("계정")}
      />
    ) : null;

  // A view change after closing the editor waits until it is gone, with its guard entry.
  const [afterEditor, setAfterEditor] = useState<{ to: InstanceDestination; notice: string } | null>(null);
  useEffect(() => {
    if (editor || !afterEditor) return;
    setAfterEditor(null);
    navigateTo(afterEditor.to);
    // Navigating clears the notice line, so the notice is set after it.
    setNotice(afterEditor.notice);
  }, [editor, afterEditor, navigateTo, setNotice]);

  const editing = editor ? (editor.target === "new" ? null : instances.find((i) => i.id === editor.target)) : undefined;
  // An instance removed while its editor is open closes the editor.
  useEffect(() => {
    if (editor && editor.target !== "new" && editing === undefined) setEditor(null);
  }, [editor, editing]);

  const fromEditor = (next: ToolSheet, section?: EditorSection) => openSheet(next, { id: next.id, section });
  const editorSheet =
    editor && editing !== undefined ? (
      <InstanceEditorSheet
        key={editor.target}
        instance={editing}
        field={"field" in editor ? editor.field : undefined}
        returnSection={"section" in editor ? editor.section : undefined}
        instances={instances}
        officialDir={snapshot.official_game_dir}
        gameDirectories={snapshot.game_directories}
        versions={versions}
        versionsLoading={versionsLoading}
        versionsError={versionsError}
        onReloadVersions={() => void loadVersions()}
        busy={busy}
        rootError={error}
        preferences={preferences}
        onClose={() => setEditor(null)}
        onCreate={async (value) => {
          const { done, made } = await saveNewInstance(runAction, value);
          if (done || made) {
            setEditor(null);
            if (made) {
              select(made.id);
              setCreated(made);
            }
          }
          return done || made !== null;
        }}
        onUpdate={async (id, value, install) => {
          const done = await saveInstance(runAction, id, value, install);
          if (done) {
            setEditor(null);
            if (install) setAfterEditor({ to: "다운로드", notice: installStartedNotice });
          }
          return done;
        }}
        onLog={(id) =>
          go(() => {
            void readLog(id).then((done) => done && setEditor(null));
          })
        }
        onWorlds={(id, section) => fromEditor({ kind: "worlds", id }, section)}
        onScreenshots={(id) => fromEditor({ kind: "screenshots", id })}
        onPresets={(id) => fromEditor({ kind: "presets", id })}
        onMods={(id) => fromEditor({ kind: "mods", id })}
        onDiagnose={(id, section) =>
          openDiagnosis({ id, name: editing?.name ?? "", server: false }, { id, section })
        }
        onOptimization={(id, section) => fromEditor({ kind: "optimization", id }, section)}
        onBackups={(id) => fromEditor({ kind: "backups", id })}
      />
    ) : null;

  const sheetInstance = sheet ? instances.find((i) => i.id === sheet.id) : undefined;
  // A sheet whose instance was removed closes.
  useEffect(() => {
    if (sheet && !sheetInstance) {
      setSheet(null);
      setBack(null);
    }
  }, [sheet, sheetInstance]);

  const toolSheet = sheet && sheetInstance ? (
    <InstanceToolSheet
      sheet={sheet}
      sheetInstance={sheetInstance}
      instances={instances}
      snapshot={snapshot}
      busy={busy}
      busyLabel={busyLabel}
      refreshSnapshot={refreshSnapshot}
      reportDataBusy={input.reportDataBusy}
      setNotice={setNotice}
      onClose={closeSheet}
      onOpenSheet={(next) => openSheet(next)}
      onRoute={setSheet}
      onLeave={() => {
        setSheet(null);
        setBack(null);
      }}
      onPlay={(preset) => void launch(sheetInstance, false, false, preset)}
      onConfigure={() => showEditor({ target: sheetInstance.id })}
    />
  ) : null;

  // An instance's diagnosis closes with the instance; a server's stays (its screens come later).
  const diagnosisGone = diagnosis !== null && !diagnosis.server && !instances.some((i) => i.id === diagnosis.id);
  useEffect(() => {
    if (diagnosisGone) {
      setDiagnosis(null);
      setBack(null);
    }
  }, [diagnosisGone]);

  // A finding's button: the sheet closes and the screen that helps opens.
  const diagnosisAction = (target: DiagnosisTarget, action: string) => {
    setDiagnosis(null);
    setBack(null);
    if (target.server) return navigateTo(action === "verify_files" || action === "instance" ? "서버" : settingsFor(action));
    if (action === "verify_files") {
      navigateTo("다운로드");
      void runAction(
        "게임 파일 검사·복구 준비 중",
        () => invokeCommand<Job>("repair_instance", { id: target.id }),
        "검사·복구를 시작했습니다. 게임은 자동 실행하지 않습니다.",
      );
    } else if (action === "instance") showEditor({ target: target.id });
    else navigateTo(settingsFor(action));
  };
  const diagnosisSheet =
    diagnosis && !diagnosisGone ? (
      <DiagnosisSheet
        key={`${diagnosis.server ? "server" : "instance"}:${diagnosis.id}`}
        target={diagnosis}
        openAnchor={diagnosis.anchor}
        onClose={closeSheet}
        onAction={(action) => diagnosisAction(diagnosis, action)}
      />
    ) : null;

  useEffect(() => {
    if (importing || imported === null) return;
    setImported(null);
    select(imported.id);
    navigateTo("인스턴스");
    // Navigating clears the notice line, so the notice is set after it.
    setNotice(imported.notice);
  }, [importing, imported, select, navigateTo, setNotice]);
  const importSheet = importing ? (
    <OfficialImportSheet
      onClose={() => setImporting(false)}
      onImported={(instance) => {
        setImporting(false);
        setImported({ id: instance.id, notice: `${instance.name}을 독립 인스턴스로 가져왔습니다. 준비가 되면 플레이를 누르세요.` });
        void refreshSnapshot().catch(() => undefined);
      }}
    />
  ) : null;

  const dialogs = (
    <>
      {conflict && (
        <ConflictDialog
          names={conflict.names}
          onCancel={() => setConflict(null)}
          onConfirm={() => {
            const { instance, preset } = conflict;
            setConflict(null);
            void launch(instance, true, false, preset);
          }}
        />
      )}
      {accountPrompt && (
        <AccountPromptDialog
          accounts={snapshot.accounts}
          busy={busy}
          error={error}
          onCancel={() => setAccountPrompt(null)}
          onChoose={async (id) => {
            const { instance, preset } = accountPrompt;
            if (await runAction("계정 연결 중", () => invokeCommand("switch_account", { id }))) {
              setAccountPrompt(null);
              void launch(instance, false, true, preset);
            }
          }}
          onAdd={() => {
            setAccountPrompt(null);
            setError("");
            onAddAccount();
          }}
        />
      )}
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
            if (word === "play") void launch(instance);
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
    setConflict(null);
    setAccountPrompt(null);
    setRemoving(null);
    setLog(null);
    setCreated(null);
  };

  const javaSection = <JavaSection runtimes={runtimes} onRuntimes={setRuntimes} runAction={runAction} busy={busy} />;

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
    launch: (i: InstanceRecord) => void launch(i),
    closeAll,
  };
}
