// The sheets the instance screens open over the current view, each built as one step: the
// editor (with what follows its save), a tool sheet, the diagnosis (with what its findings
// open) and the import of an official installation. A sheet whose instance was removed closes.
import { useEffect, useState, type ReactNode } from "react";
import { invokeCommand } from "../foundation/bridge";
import { lazyScreen } from "../foundation/lazyScreen";
import type { Job } from "../foundation/types";
import type { DiagnosisTarget } from "./diagnosis";
import type { EditorSection } from "./InstanceEditor";
import type { InstanceDestination, InstanceScreensInput, ToolSheet } from "./instanceScreens";
import { installStartedNotice, saveInstance, saveNewInstance } from "./instanceSaves";
import { InstanceToolSheet } from "./InstanceToolSheet";
import type { InstanceRecord } from "./library";
import type { SheetSlots } from "./useSheetSlots";
import type { useVersionList } from "./useVersionList";

// Each sheet arrives in a chunk of its own the first time it opens.
const InstanceEditorSheet = lazyScreen(() => import("./InstanceEditor").then((m) => m.InstanceEditorSheet));
const DiagnosisSheet = lazyScreen(() => import("./DiagnosisSheet").then((m) => m.DiagnosisSheet));
const OfficialImportSheet = lazyScreen(() =>
  import("../official_import/OfficialImportSheet").then((m) => m.OfficialImportSheet),
);

/** What every sheet step reads of the instance screens. */
export interface SheetContext {
  input: InstanceScreensInput;
  slots: SheetSlots;
  instances: InstanceRecord[];
  busy: boolean;
  select: (id: string) => void;
  launch: (instance: InstanceRecord, allowMultiple?: boolean, accountChosen?: boolean, preset?: string) => Promise<void>;
  readLog: (id: string) => Promise<boolean>;
}

/** The settings section a finding's action names; any other word opens the appearance tab. */
function settingsFor(action: string): InstanceDestination {
  return action === "java" ? "Java" : action === "storage" ? "저장 공간" : action === "accounts" ? "계정" : "화면과 테마";
}

/** The editor of an instance or of a new one; a made instance is handed to `onCreated`. */
export function useEditorSheet(
  context: SheetContext,
  versionList: ReturnType<typeof useVersionList>,
  onCreated: (made: InstanceRecord) => void,
): ReactNode {
  const { input, slots, instances, busy, select } = context;
  const { editor, setEditor, openSheet, openDiagnosis, go } = slots;
  const { snapshot, runAction, error, preferences, navigateTo, setNotice } = input;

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
  }, [editor, editing, setEditor]);

  if (!editor || editing === undefined) return null;
  const fromEditor = (next: ToolSheet, section?: EditorSection) => openSheet(next, { id: next.id, section });
  return (
    <InstanceEditorSheet
      key={editor.target}
      instance={editing}
      field={"field" in editor ? editor.field : undefined}
      returnSection={"section" in editor ? editor.section : undefined}
      instances={instances}
      officialDir={snapshot.official_game_dir}
      gameDirectories={snapshot.game_directories}
      versions={versionList.versions}
      versionsLoading={versionList.loading}
      versionsWaiting={versionList.waiting}
      versionsError={versionList.error}
      onReloadVersions={() => void versionList.load()}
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
            onCreated(made);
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
          void context.readLog(id).then((done) => done && setEditor(null));
        })
      }
      onWorlds={(id, section) => fromEditor({ kind: "worlds", id }, section)}
      onScreenshots={(id) => fromEditor({ kind: "screenshots", id })}
      onPresets={(id) => fromEditor({ kind: "presets", id })}
      onMods={(id) => fromEditor({ kind: "mods", id })}
      onDiagnose={(id, section) => openDiagnosis({ id, name: editing?.name ?? "", server: false }, { id, section })}
      onOptimization={(id, section) => fromEditor({ kind: "optimization", id }, section)}
      onBackups={(id) => fromEditor({ kind: "backups", id })}
    />
  );
}

/** The open tool sheet of an instance. */
export function useToolSheet(context: SheetContext): ReactNode {
  const { input, slots, instances, busy, launch } = context;
  const { sheet, setSheet, setBack, openSheet, closeSheet, showEditor } = slots;
  const sheetInstance = sheet ? instances.find((i) => i.id === sheet.id) : undefined;
  useEffect(() => {
    if (sheet && !sheetInstance) {
      setSheet(null);
      setBack(null);
    }
  }, [sheet, sheetInstance, setSheet, setBack]);

  if (!sheet || !sheetInstance) return null;
  return (
    <InstanceToolSheet
      sheet={sheet}
      sheetInstance={sheetInstance}
      instances={instances}
      snapshot={input.snapshot}
      busy={busy}
      busyLabel={input.busyLabel}
      refreshSnapshot={input.refreshSnapshot}
      reportDataBusy={input.reportDataBusy}
      setNotice={input.setNotice}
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
  );
}

/** The diagnosis sheet; a finding's button closes it and opens the screen that helps. */
export function useDiagnosisSheet(context: SheetContext): ReactNode {
  const { input, slots, instances } = context;
  const { diagnosis, setDiagnosis, setBack, closeSheet, showEditor } = slots;
  const { navigateTo, runAction } = input;
  // An instance's diagnosis closes with the instance; a server's stays (its screens come later).
  const diagnosisGone = diagnosis !== null && !diagnosis.server && !instances.some((i) => i.id === diagnosis.id);
  useEffect(() => {
    if (diagnosisGone) {
      setDiagnosis(null);
      setBack(null);
    }
  }, [diagnosisGone, setDiagnosis, setBack]);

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

  if (!diagnosis || diagnosisGone) return null;
  return (
    <DiagnosisSheet
      key={`${diagnosis.server ? "server" : "instance"}:${diagnosis.id}`}
      target={diagnosis}
      openAnchor={diagnosis.anchor}
      onClose={closeSheet}
      onAction={(action) => diagnosisAction(diagnosis, action)}
    />
  );
}

/** The import of an official installation; the instance it made is selected once it closes. */
export function useImportSheet(context: SheetContext): ReactNode {
  const { input, slots, select } = context;
  const { importing, setImporting } = slots;
  const { navigateTo, setNotice, refreshSnapshot } = input;
  // The instance an import made: shown once the sheet and its guard entry are gone.
  const [imported, setImported] = useState<{ id: string; notice: string } | null>(null);
  useEffect(() => {
    if (importing || imported === null) return;
    setImported(null);
    select(imported.id);
    navigateTo("인스턴스");
    // Navigating clears the notice line, so the notice is set after it.
    setNotice(imported.notice);
  }, [importing, imported, select, navigateTo, setNotice]);

  if (!importing) return null;
  return (
    <OfficialImportSheet
      onClose={() => setImporting(false)}
      onImported={(instance) => {
        setImporting(false);
        setImported({ id: instance.id, notice: `${instance.name}을 독립 인스턴스로 가져왔습니다. 준비가 되면 플레이를 누르세요.` });
        void refreshSnapshot().catch(() => undefined);
      }}
    />
  );
}
