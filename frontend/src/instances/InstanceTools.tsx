// The instance tools on the instances view: the world and screenshot centres, each
// instance's cover and return compass, opened as management sheets and dialogs.
import { Camera, Globe, SlidersHorizontal } from "lucide-react";
import { useState } from "react";
import "./instanceTools.css";
import { inDesktopShell, invokeCommand } from "../foundation/bridge";
import { ManagementSheet } from "../foundation/dialogs";
import type { RunAction } from "../foundation/root";
import type { AppSnapshot } from "../foundation/types";
import { LaunchPresetsPanel } from "./LaunchPresets";
import { instanceLine } from "./instanceLine";
import { BatchManageButton } from "./InstanceBatchSheet";
import { instanceBusy } from "./launchTools";
import { CoverButton, InstanceCoverImage } from "./Covers";
import { ReturnCompassButton } from "./ReturnCompass";
import { RecentScreenshotsWidget, ScreenshotCenter } from "./ScreenshotCenter";
import { WorldCenterView } from "./WorldCenter";

type Sheet = { kind: "worlds"; id: string } | { kind: "screenshots"; id: string; file?: string } | { kind: "presets"; id: string };

export interface InstanceToolsProps {
  snapshot: AppSnapshot;
  /** The application's one-action label is set. */
  actionBusy: boolean;
  refreshSnapshot: () => Promise<unknown>;
  runAction: RunAction;
}

export function InstanceTools({ snapshot, actionBusy, refreshSnapshot, runAction }: InstanceToolsProps) {
  const instances = snapshot.instances;
  const [sheet, setSheet] = useState<Sheet | null>(null);
  const first = instances[0];
  const presetInstance = sheet?.kind === "presets" ? instances.find((i) => i.id === sheet.id) : undefined;
  // One launch with a preset: the launch job starts under the one-action rule.
  const playWith = (id: string, preset: string) => {
    setSheet(null);
    void runAction("실행 준비 중", () => invokeCommand("install_instance", { id, launch: true, allowMultiple: false, preset }));
  };
  if (!first) return null;
  return (
    <section className="instance-tools" aria-label="인스턴스 도구">
      <div className="instance-tools-head">
        <h2>인스턴스 도구</h2>
        <div className="instance-tools-actions">
          <BatchManageButton
            instances={instances}
            disabled={!inDesktopShell || actionBusy}
            isBusy={(id) => instanceBusy(id, snapshot.running, snapshot.jobs)}
            refresh={refreshSnapshot}
          />
          <button type="button" className="secondary" disabled={!inDesktopShell} onClick={() => setSheet({ kind: "worlds", id: first.id })}>
            <Globe size={16} aria-hidden="true" /> 월드 센터
          </button>
          <button type="button" className="secondary" disabled={!inDesktopShell} onClick={() => setSheet({ kind: "screenshots", id: first.id })}>
            <Camera size={16} aria-hidden="true" /> 스크린샷 센터
          </button>
        </div>
      </div>
      <ul className="instance-tool-list">
        {instances.map((instance) => (
          <li key={instance.id} className="instance-tool-row" data-instance={instance.id}>
            <InstanceCoverImage instance={instance} small />
            <div className="instance-tool-text">
              <strong>{instance.name}</strong>
              <span className="muted">{instanceLine(instance)}</span>
            </div>
            <div className="instance-tool-buttons">
              <button type="button" className="secondary" disabled={!inDesktopShell} onClick={() => setSheet({ kind: "presets", id: instance.id })}>
                <SlidersHorizontal size={16} aria-hidden="true" /> 실행 프리셋
              </button>
              <CoverButton instance={instance} />
              <ReturnCompassButton instance={instance} />
            </div>
          </li>
        ))}
      </ul>
      <RecentScreenshotsWidget instance={first} onOpen={(id, file) => setSheet({ kind: "screenshots", id, file })} />
      {sheet?.kind === "worlds" && (
        <ManagementSheet title="월드 센터" context="인스턴스 / 저장된 월드" onClose={() => setSheet(null)}>
          <WorldCenterView initialId={sheet.id} instances={instances} />
        </ManagementSheet>
      )}
      {sheet?.kind === "screenshots" && (
        <ManagementSheet title="스크린샷 센터" context="인스턴스 / 스크린샷" onClose={() => setSheet(null)}>
          <ScreenshotCenter initialId={sheet.id} initialFile={sheet.file} instances={instances} />
        </ManagementSheet>
      )}
      {presetInstance && (
        <ManagementSheet title="실행 프리셋" context={`인스턴스 / ${presetInstance.name}`} onClose={() => setSheet(null)}>
          <LaunchPresetsPanel
            key={presetInstance.id}
            instance={presetInstance}
            onPlay={(preset) => playWith(presetInstance.id, preset)}
            onApplied={refreshSnapshot}
          />
        </ManagementSheet>
      )}
    </section>
  );
}
