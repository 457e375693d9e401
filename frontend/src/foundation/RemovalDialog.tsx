// The confirmation before an instance or an account is removed.
import { ModalDialog } from "./dialogs";

export interface RemovalDialogProps {
  title: string;
  name: string;
  /** What follows the name in bold. */
  text: string;
  busy: boolean;
  onCancel: () => void;
  onConfirm: () => void;
}

export function RemovalDialog({ title, name, text, busy, onCancel, onConfirm }: RemovalDialogProps) {
  return (
    <ModalDialog title={title} onClose={onCancel}>
      <p>
        <strong>{name}</strong>
        {text}
      </p>
      <div className="surface-actions">
        <button type="button" className="secondary" onClick={onCancel}>
          취소
        </button>
        <button type="button" className="destructive" disabled={busy} onClick={onConfirm}>
          확인 후 제거
        </button>
      </div>
    </ModalDialog>
  );
}
