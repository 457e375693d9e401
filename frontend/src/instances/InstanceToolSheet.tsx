// The sheet of an instance tool (world and screenshot centres, PC optimisation, launch presets, backups, mods) over the library.
import { unsupportedEnvironment } from "../backups/backups";
import { ManagementSheet } from "../foundation/dialogs";
import { lazyScreen } from "../foundation/lazyScreen";
import { changesBlocked, type AppSnapshot } from "../foundation/types";
import type { ToolSheet } from "./instanceScreens";
import { isRunning, type InstanceRecord } from "./library";
import "./tools.css";

// Each sheet arrives in a chunk of its own the first time it opens.
const LaunchPresetsPanel = lazyScreen(() => import("./LaunchPresets").then((m) => m.LaunchPresetsPanel));
const ScreenshotCenter = lazyScreen(() => import("./ScreenshotCenter").then((m) => m.ScreenshotCenter));
const WorldCenterView = lazyScreen(() => import("./WorldCenter").then((m) => m.WorldCenterView));
const PcOptimizationPanel = lazyScreen(() =>
  import("../optimization/PcOptimizationPanel").then((m) => m.PcOptimizationPanel),
);
const ModsManagerSheet = lazyScreen(() => import("../mods/ModsManagerSheet").then((m) => m.ModsManagerSheet));
const BackupPanel = lazyScreen(() => import("../backups/BackupPanel").then((m) => m.BackupPanel));

export interface InstanceToolSheetProps {
  sheet: ToolSheet;
  sheetInstance: InstanceRecord;
  instances: InstanceRecord[];
  snapshot: AppSnapshot;
  busy: boolean;
  busyLabel: string;
  refreshSnapshot: () => Promise<unknown>;
  reportDataBusy?: (busy: boolean) => void;
  setNotice: (text: string) => void;
  /** Closes the sheet, back to the editor that opened it. */
  onClose: () => void;
  /** Another tool sheet in place of this one. */
  onOpenSheet: (next: ToolSheet) => void;
  /** The mods manager again on another instance or route, keeping where it came from. */
  onRoute: (next: ToolSheet) => void;
  /** Closes the sheet without going back to the editor. */
  onLeave: () => void;
  onPlay: (preset: string) => void;
  onConfigure: () => void;
}

export function InstanceToolSheet(props: InstanceToolSheetProps) {
  const { sheet, sheetInstance, instances, snapshot, busy, busyLabel, refreshSnapshot, reportDataBusy, setNotice } = props;
  const { onClose, onOpenSheet, onRoute, onLeave, onPlay, onConfigure } = props;
  if (sheet.kind === "worlds") {
    return (
      <ManagementSheet title="월드 센터" context="인스턴스 / 저장된 월드" onClose={onClose}>
        <WorldCenterView initialId={sheet.id} instances={instances} />
      </ManagementSheet>
    );
  }
  if (sheet.kind === "screenshots") {
    return (
      <ManagementSheet title="스크린샷 센터" context="인스턴스 / 스크린샷" onClose={onClose}>
        <ScreenshotCenter initialId={sheet.id} initialFile={sheet.file} instances={instances} />
      </ManagementSheet>
    );
  }
  if (sheet.kind === "optimization") {
    return (
      <ManagementSheet title="PC 최적화" context={sheetInstance.name} onClose={() => busyLabel === "" && onClose()}>
        <PcOptimizationPanel
          key={sheetInstance.id}
          instanceId={sheetInstance.id}
          blocked={changesBlocked(snapshot)}
          onMemoryChanged={() => void refreshSnapshot()}
          onDataBusy={reportDataBusy}
          onBackups={() => onOpenSheet({ kind: "backups", id: sheetInstance.id })}
          onMods={() => onOpenSheet({ kind: "mods", id: sheetInstance.id, category: "optimization" })}
        />
      </ManagementSheet>
    );
  }
  if (sheet.kind === "presets") {
    return (
      <ManagementSheet title="실행 프리셋" context={`인스턴스 / ${sheetInstance.name}`} onClose={onClose}>
        <LaunchPresetsPanel
          key={sheetInstance.id}
          instance={sheetInstance}
          onPlay={(preset) => {
            onLeave();
            onPlay(preset);
          }}
          onApplied={refreshSnapshot}
        />
      </ManagementSheet>
    );
  }
  if (sheet.kind === "backups") {
    return (
      // The panel holds the root's busy flag while it works; the sheet stays open until it ends.
      <ManagementSheet title="인스턴스 백업" context={`인스턴스 / ${sheetInstance.name}`} onClose={() => !busy && onClose()}>
        <BackupPanel
          key={sheetInstance.id}
          kind="instance"
          id={sheetInstance.id}
          blocked={changesBlocked(snapshot)}
          unsupported={unsupportedEnvironment(sheetInstance.environment)}
          onDataBusy={reportDataBusy}
          onRestored={() => {
            void refreshSnapshot().catch(() => undefined);
            onLeave();
            setNotice("백업으로 복원했습니다. 이전 환경도 자동 보호 백업에 보관했습니다.");
          }}
        />
      </ManagementSheet>
    );
  }
  if (sheet.kind === "mods") {
    const modsSheet = sheet;
    return (
      <ManagementSheet title="모드 관리" context={`인스턴스 / ${sheetInstance.name}`} onClose={onClose}>
        <ModsManagerSheet
          key={`${sheetInstance.id}:${modsSheet.category ?? ""}:${modsSheet.route ?? ""}`}
          instance={sheetInstance}
          instances={instances}
          jobs={snapshot.jobs}
          gameRunning={isRunning(snapshot, sheetInstance.id)}
          initialCategory={modsSheet.category}
          initialQuery={modsSheet.query}
          initialLink={modsSheet.link}
          onOpenLink={(target, link, category) => onRoute({ kind: "mods", id: target, category, link, route: crypto.randomUUID() })}
          onConfigure={() => {
            onLeave();
            onConfigure();
          }}
        />
      </ManagementSheet>
    );
  }
  return null;
}
