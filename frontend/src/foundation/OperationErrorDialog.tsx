// The error alert of the data screens (backups, optimization, mods, modpacks): a modal alert
// that only its button, or Escape, closes.
import { CircleAlert } from "lucide-react";
import { useEffect, useId, useRef } from "react";
import "./operationError.css";

export interface OperationErrorDialogProps {
  title?: string;
  text: string;
  onClose: () => void;
}

export function OperationErrorDialog({ title = "모드 작업 오류", text, onClose }: OperationErrorDialogProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const headingId = useId();
  const textId = useId();
  useEffect(() => {
    const dialog = ref.current!;
    if (!dialog.open) dialog.showModal();
    button.current?.focus();
    return () => {
      if (dialog.open) dialog.close();
    };
  }, []);
  return (
    <dialog
      ref={ref}
      role="alertdialog"
      className="error-dialog"
      aria-labelledby={headingId}
      aria-describedby={textId}
      onKeyDown={(event) => {
        if (event.key !== "Escape") return;
        event.preventDefault();
        event.stopPropagation();
        onClose();
      }}
      onCancel={(event) => event.preventDefault()}
    >
      <h2 id={headingId}>
        <CircleAlert size={20} aria-hidden="true" /> {title}
      </h2>
      <p id={textId} className="error-dialog-text">
        {text}
      </p>
      <p className="muted">런처를 종료하지 않고 이 창을 닫은 뒤 다시 시도할 수 있습니다.</p>
      <div className="surface-actions">
        <button ref={button} type="button" className="primary" onClick={onClose}>
          확인
        </button>
      </div>
    </dialog>
  );
}
