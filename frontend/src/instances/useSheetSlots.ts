// Which instance sheet is open: the editor, a tool sheet, the diagnosis or the import, one at a
// time and each through the guard, with the editor a sheet was opened from to return to.
import { useCallback, useState } from "react";
import { useGuardedNavigation } from "../foundation/guard";
import type { DiagnosisSlot, EditorSlot, ToolSheet } from "./instanceScreens";
import type { EditorSection } from "./InstanceEditor";

export type BackTo = { id: string; section?: EditorSection };

export function useSheetSlots(onEditorShown: () => void) {
  const go = useGuardedNavigation();
  const [editor, setEditor] = useState<EditorSlot>(null);
  const [sheet, setSheet] = useState<ToolSheet | null>(null);
  const [diagnosis, setDiagnosis] = useState<DiagnosisSlot | null>(null);
  const [importing, setImporting] = useState(false);
  // The instance whose editor opened the current sheet, and the editor's section then.
  const [back, setBack] = useState<BackTo | null>(null);

  const showEditor = useCallback(
    (slot: NonNullable<EditorSlot>) => {
      setEditor(slot);
      onEditorShown();
    },
    [onEditorShown],
  );

  const openEditor = useCallback(
    (target: string, field?: "memory" | "java") => go(() => showEditor(target === "new" ? { target } : { target, field })),
    [go, showEditor],
  );

  /** Opens a tool sheet in place of every other; from the editor, closing it returns there. */
  const openSheet = useCallback(
    (next: ToolSheet, from?: BackTo) =>
      go(() => {
        setEditor(null);
        setDiagnosis(null);
        setBack(from ?? null);
        setSheet(next);
      }),
    [go],
  );

  const openDiagnosis = useCallback(
    (next: DiagnosisSlot, from?: BackTo) =>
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

  /** Closes a tool sheet or the diagnosis, back to the editor that opened it. */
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

  return {
    go,
    editor,
    setEditor,
    sheet,
    setSheet,
    diagnosis,
    setDiagnosis,
    importing,
    setImporting,
    setBack,
    showEditor,
    openEditor,
    openSheet,
    openDiagnosis,
    openImport,
    closeSheet,
    closeSheets,
  };
}

export type SheetSlots = ReturnType<typeof useSheetSlots>;
