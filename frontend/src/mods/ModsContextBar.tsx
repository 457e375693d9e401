// The mods manager's head: the instance with its version and loader, and the JAR, folder and link buttons.
import { Download, FolderOpen, Link } from "lucide-react";
import { errorText, inDesktopShell, invokeCommand } from "../foundation/bridge";
import { loaderLabel } from "../foundation/format";
import type { InstanceRecord } from "../foundation/types";

export interface ModsContextBarProps {
  instance: InstanceRecord;
  jobActive: boolean;
  applying: boolean;
  /** The marker of the plan being asked for; "local" while picked JARs are checked. */
  planning: string;
  onAddLocal: () => void;
  onError: (text: string) => void;
  onPasteLink: () => void;
}

export function ModsContextBar({ instance, jobActive, applying, planning, onAddLocal, onError, onPasteLink }: ModsContextBarProps) {
  return (
    <div className="mods-context">
      <div>
        <strong>{instance.name}</strong>
        <span className="muted">{`${instance.version} · ${loaderLabel(instance.loader)}`}</span>
      </div>
      <div className="mods-context-actions">
        <button type="button" className="secondary" disabled={jobActive || applying || planning !== ""} onClick={onAddLocal}>
          <Download size={16} aria-hidden="true" /> {planning === "local" ? "JAR 확인 중…" : "JAR 파일 추가"}
        </button>
        <button
          type="button"
          className="secondary"
          disabled={jobActive}
          onClick={() => invokeCommand("open_mods_folder", { id: instance.id }).catch((failure) => onError(errorText(failure)))}
        >
          <FolderOpen size={16} aria-hidden="true" /> 모드 폴더
        </button>
        <button
          type="button"
          className="secondary"
          disabled={!inDesktopShell || jobActive || applying || planning !== ""}
          onClick={onPasteLink}
        >
          <Link size={16} aria-hidden="true" /> Modrinth 링크 붙여넣기
        </button>
      </div>
    </div>
  );
}
