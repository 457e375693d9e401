// The dialog that adds an account: Microsoft sign-in in the system browser or an offline profile.
import { X } from "lucide-react";
import { useEffect, useId, useRef, useState } from "react";
import { IconButton } from "../foundation/controls";

export interface AddAccountDialogProps {
  ready: boolean;
  busy: boolean;
  error: string;
  onMicrosoft: () => void;
  onOffline: (name: string) => void;
  onClose: () => void;
}

export function AddAccountDialog({ ready, busy, error, onMicrosoft, onOffline, onClose }: AddAccountDialogProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const nameField = useRef<HTMLInputElement>(null);
  const headingId = useId();
  const [kind, setKind] = useState<"microsoft" | "offline">("microsoft");
  const [name, setName] = useState("");
  const [understood, setUnderstood] = useState(false);

  useEffect(() => {
    const dialog = ref.current!;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (!dialog.open) dialog.showModal();
    return () => {
      if (dialog.open) dialog.close();
      requestAnimationFrame(() => opener?.isConnected && opener.focus());
    };
  }, []);

  useEffect(() => {
    if (kind === "offline") nameField.current?.focus();
  }, [kind]);

  return (
    <dialog
      ref={ref}
      className="add-account-dialog"
      aria-labelledby={headingId}
      onCancel={(event) => event.preventDefault()}
      onKeyDown={(event) => {
        if (event.key !== "Escape") return;
        event.preventDefault();
        event.stopPropagation();
        if (!busy) onClose();
      }}
    >
      <div className="modal-heading">
        <h2 className="modal-title" id={headingId}>
          계정 추가
        </h2>
        <IconButton label="닫기" disabled={busy} onClick={onClose}>
          <X size={18} aria-hidden="true" />
        </IconButton>
      </div>
      <div className="modal-body">
        <div className="segmented" role="group" aria-label="계정 종류">
          <button type="button" aria-pressed={kind === "microsoft"} disabled={busy} onClick={() => setKind("microsoft")}>
            Microsoft
          </button>
          <button type="button" aria-pressed={kind === "offline"} disabled={busy} onClick={() => setKind("offline")}>
            오프라인
          </button>
        </div>
        {error && (
          <p role="alert" className="field-error">
            {error}
          </p>
        )}
        {kind === "microsoft" ? (
          <div className="add-account-panel">
            <p>Microsoft 계정으로 로그인하면 시스템 브라우저가 열립니다. 브라우저에서 로그인을 마치면 이 창으로 돌아옵니다.</p>
            {!ready && <p className="muted">현재 이 런처의 Microsoft 계정 연결을 준비 중입니다.</p>}
            <button type="button" className="primary full-width" disabled={busy || !ready} onClick={onMicrosoft}>
              {busy ? "로그인 기다리는 중…" : "Microsoft 계정으로 로그인"}
            </button>
          </div>
        ) : (
          <form
            className="add-account-panel"
            onSubmit={(event) => {
              event.preventDefault();
              onOffline(name);
            }}
          >
            <p>오프라인·LAN 테스트에 사용할 프로필입니다. Microsoft 온라인 인증을 제공하지 않습니다.</p>
            <label className="field">
              <span>프로필 이름</span>
              <input
                ref={nameField}
                name="profile-name"
                required
                minLength={3}
                maxLength={16}
                pattern="[A-Za-z0-9_]{3,16}"
                data-check-message="이름은 영문·숫자·밑줄 3~16자로 입력해 주세요."
                placeholder="TestPlayer"
                value={name}
                onChange={(event) => setName(event.target.value)}
              />
              <small className="muted">영문·숫자·밑줄, 3~16자</small>
            </label>
            <label className="check">
              <input type="checkbox" checked={understood} onChange={(event) => setUnderstood(event.target.checked)} />
              온라인 인증을 제공하지 않는 오프라인 프로필임을 이해했습니다.
            </label>
            <button type="submit" className="primary" disabled={busy || !understood}>
              {busy ? "추가하는 중…" : "오프라인 프로필 추가"}
            </button>
          </form>
        )}
      </div>
    </dialog>
  );
}
