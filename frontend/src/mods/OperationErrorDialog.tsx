// The error alert of the mods screens: a modal alert that only its own button closes.
import { AlertCircle } from "lucide-react";
import { useEffect, useId, useRef } from "react";

export function OperationErrorDialog({ title = "모드 작업 오류", text, onClose }: { title?: string; text: string; onClose: () => void }) {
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
      className="error-dialog"
      role="alertdialog"
      aria-labelledby={headingId}
      aria-describedby={textId}
      onCancel={(event) => {
        event.preventDefault();
        onClose();
      }}
      onKeyDown={(event) => {
        if (event.key !== "Escape") return;
        event.preventDefault();
        event.stopPropagation();
        onClose();
      }}
    >
      <h2 id={headingId}>
        <AlertCircle size={20} aria-hidden="true" /> {title}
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
