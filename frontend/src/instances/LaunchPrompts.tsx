// The prompts a launch can stop at: a game of the same data environment already runs, or no account is chosen.
import { ModalDialog } from "../foundation/dialogs";
import type { Account } from "../foundation/types";
import "./library.css";

export function ConflictDialog({ names, onCancel, onConfirm }: { names: string[]; onCancel: () => void; onConfirm: () => void }) {
  return (
    <ModalDialog title="같은 데이터 환경을 추가 실행할까요?" onClose={onCancel}>
      <p>
        공유 환경의 게임이 실행 중입니다: <strong>{names.join(", ")}</strong>
      </p>
      <p className="muted">
        두 게임은 모드·설정·월드 폴더를 공유합니다. 같은 월드를 동시에 열지 마세요. 설정과 최신 게임 로그가 서로
        덮어써질 수 있고, 같은 계정으로 동일 서버에 동시 접속하면 연결이 끊길 수 있습니다.
      </p>
      <div className="surface-actions">
        <button type="button" className="secondary" onClick={onCancel}>
          취소
        </button>
        <button type="button" className="primary" onClick={onConfirm}>
          안내 확인 후 추가 실행
        </button>
      </div>
    </ModalDialog>
  );
}

export interface AccountPromptDialogProps {
  accounts: Account[];
  busy: boolean;
  error: string;
  onCancel: () => void;
  onChoose: (id: string) => void;
  onAdd: () => void;
}

export function AccountPromptDialog({ accounts, busy, error, onCancel, onChoose, onAdd }: AccountPromptDialogProps) {
  return (
    <ModalDialog title="플레이할 계정을 선택해 주세요" onClose={onCancel}>
      <p>런처 기본 계정이 선택되지 않았습니다. 계정을 선택하면 모든 인스턴스에 적용됩니다.</p>
      {accounts.length === 0 ? (
        <p className="muted">
          계정을 먼저 추가해 주세요. Microsoft 로그인 또는 안내에 동의한 오프라인 테스트 프로필을 선택할 수 있습니다.
        </p>
      ) : (
        <div className="account-choices">
          {accounts
            .filter((a) => !a.signed_out)
            .map((a) => (
              <button key={a.id} type="button" className="account-choice" disabled={busy} onClick={() => onChoose(a.id)}>
                <strong>{a.name}</strong>
                <span className="muted">{a.kind === "offline" ? "오프라인 테스트 · 온라인 인증 불가" : "Microsoft 계정"}</span>
              </button>
            ))}
        </div>
      )}
      {error && (
        <p role="alert" className="field-error">
          {error}
        </p>
      )}
      <div className="surface-actions">
        <button type="button" className="secondary" onClick={onCancel}>
          취소
        </button>
        <button type="button" className="primary" onClick={onAdd}>
          계정 추가
        </button>
      </div>
    </ModalDialog>
  );
}
