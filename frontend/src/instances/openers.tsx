// Buttons of the library and the launch card that open a tool's dialog or sheet; each tool
// arrives in a chunk of its own the first time it is opened.
import { Compass, ImagePlus, List } from "lucide-react";
import { useState, type ReactNode } from "react";
import { lazyScreen } from "../foundation/lazyScreen";
import type { Instance } from "../foundation/types";

const CoverEditorDialog = lazyScreen(() => import("./Covers").then((m) => m.CoverEditorDialog));
export const ReturnCompassDialog = lazyScreen(() => import("./ReturnCompass").then((m) => m.ReturnCompassDialog));
const InstanceBatchSheet = lazyScreen(() => import("./InstanceBatchSheet").then((m) => m.InstanceBatchSheet));

/** A button that opens a dialog, which closes itself through `close`. */
function DialogButton({ icon, text, dialog }: { icon: ReactNode; text: string; dialog: (close: () => void) => ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" className="secondary" aria-haspopup="dialog" onClick={() => setOpen(true)}>
        {icon} {text}
      </button>
      {open && dialog(() => setOpen(false))}
    </>
  );
}

export function CoverButton({ instance }: { instance: Instance }) {
  return (
    <DialogButton
      icon={<ImagePlus size={16} aria-hidden="true" />}
      text="내 표지"
      dialog={(close) => <CoverEditorDialog instance={instance} onClose={close} />}
    />
  );
}

export function ReturnCompassButton({ instance }: { instance: Instance }) {
  return (
    <DialogButton
      icon={<Compass size={16} aria-hidden="true" />}
      text="귀환 나침반"
      dialog={(close) => <ReturnCompassDialog instance={instance} onClose={close} />}
    />
  );
}

export interface BatchManageButtonProps {
  instances: Instance[];
  disabled: boolean;
  isBusy: (id: string) => boolean;
  refresh: () => Promise<unknown>;
}

export function BatchManageButton({ instances, disabled, isBusy, refresh }: BatchManageButtonProps) {
  const [open, setOpen] = useState(false);
  if (instances.length < 2) return null;
  return (
    <>
      <button type="button" className="secondary" disabled={disabled} onClick={() => setOpen(true)}>
        <List size={16} aria-hidden="true" /> 한꺼번에 관리
      </button>
      {open && <InstanceBatchSheet instances={instances} isBusy={isBusy} refresh={refresh} onClose={() => setOpen(false)} />}
    </>
  );
}
