// The automatic snapshot policy of one target: read, edited and saved with its consent.
import { useEffect, useRef, useState } from "react";
import { errorText, inDesktopShell, invokeCommand, listenEvent } from "../foundation/bridge";
import { OperationErrorDialog } from "../foundation/OperationErrorDialog";
import {
  defaultPolicy,
  intervalChoices,
  keepChoices,
  policyText,
  type AutomaticStatus,
  type BackupKind,
  type BackupPolicy,
} from "./backups";

export interface AutomaticBackupSectionProps {
  kind: BackupKind;
  id: string;
  blocked: boolean;
  unsupported: boolean;
  onCompleted: () => void;
}

export function AutomaticBackupSection({ kind, id, blocked, unsupported, onCompleted }: AutomaticBackupSectionProps) {
  const [status, setStatus] = useState<AutomaticStatus | null>(null);
  const [loading, setLoading] = useState(inDesktopShell);
  const [policy, setPolicy] = useState<BackupPolicy>(defaultPolicy);
  const [consent, setConsent] = useState(false);
  const [notice, setNotice] = useState("");
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");
  const alive = useRef(true);
  const completed = useRef(onCompleted);
  completed.current = onCompleted;

  const load = async (takePolicy: boolean) => {
    try {
      const answer = await invokeCommand<AutomaticStatus>("automatic_backup_status", { kind, id });
      if (!alive.current) return;
      setStatus(answer);
      if (takePolicy) setPolicy(answer.policy);
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    } finally {
      if (alive.current) setLoading(false);
    }
  };

  useEffect(() => {
    alive.current = true;
    if (!inDesktopShell) return () => void (alive.current = false);
    void load(true);
    const subscription = listenEvent<{ kind: string; id: string }>("launcher:backup-auto", (event) => {
      if (!alive.current || event.payload?.kind !== kind || event.payload?.id !== id) return;
      void load(false);
      completed.current();
    });
    return () => {
      alive.current = false;
      subscription.then((unsubscribe) => unsubscribe()).catch(() => {});
    };
  }, [kind, id]);

  const change = (next: BackupPolicy) => {
    setPolicy(next);
    setConsent(false);
    setNotice("");
  };

  const save = async () => {
    if (saving) return;
    setSaving(true);
    try {
      const answer = await invokeCommand<AutomaticStatus>("save_automatic_backup", { kind, id, policy, confirmed: consent });
      if (!alive.current) return;
      setStatus(answer);
      setPolicy(answer.policy);
      setConsent(false);
      setNotice(
        answer.policy.enabled
          ? "자동 백업을 켰습니다. 게임·서버·다운로드가 끝난 유휴 상태에서 저장합니다."
          : "자동 백업을 껐습니다. 기존 백업은 유지됩니다.",
      );
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    } finally {
      if (alive.current) setSaving(false);
    }
  };

  const unchanged = status !== null && policyText(policy) === policyText(status.policy);
  const saveDisabled =
    !inDesktopShell ||
    saving ||
    blocked ||
    status === null ||
    unchanged ||
    (policy.enabled && (!consent || unsupported));
  const selectsDisabled = saving || !policy.enabled || unsupported;

  return (
    <details className="backup-automatic">
      <summary>
        자동 스냅샷{status ? ` · ${status.policy.enabled ? "켜짐" : "꺼짐"}` : ""}
      </summary>
      <p className="muted">
        런처가 켜져 있고 게임·서버·다운로드가 모두 끝난 유휴 상태에서 저장합니다. 실행 중에는 건너뛰고 나중에 확인합니다.
      </p>
      {loading ? (
        <p role="status" className="muted">
          자동 백업 설정을 불러오는 중…
        </p>
      ) : (
        <div className="backup-automatic-form">
          <label className="check-field">
            <input
              type="checkbox"
              checked={policy.enabled}
              disabled={saving || status === null || (unsupported && !policy.enabled)}
              onChange={(event) => change({ ...policy, enabled: event.target.checked })}
            />
            이 환경 자동 백업
          </label>
          <div className="backup-automatic-selects">
            <label className="field">
              <span className="field-label">저장 간격</span>
              <select
                value={policy.interval_hours}
                disabled={selectsDisabled}
                onChange={(event) => change({ ...policy, interval_hours: Number(event.target.value) })}
              >
                {intervalChoices.map((hours) => (
                  <option key={hours} value={hours}>
                    {hours}시간마다
                  </option>
                ))}
              </select>
            </label>
            <label className="field">
              <span className="field-label">자동 백업 보관 개수</span>
              <select
                value={policy.keep}
                disabled={selectsDisabled}
                onChange={(event) => change({ ...policy, keep: Number(event.target.value) })}
              >
                {keepChoices.map((keep) => (
                  <option key={keep} value={keep}>
                    최근 {keep}개
                  </option>
                ))}
              </select>
            </label>
          </div>
          <p className="muted">
            새 자동 백업이 성공하면 이전 자동 백업을 보관함으로 옮깁니다. 수동 백업과 변경 전 보호 백업은 유지합니다. 보관함
            파일은 저장 공간 설정에서 따로 정리할 수 있습니다.
          </p>
          {policy.enabled && (
            <label className="check-field">
              <input type="checkbox" checked={consent} disabled={saving} onChange={(event) => setConsent(event.target.checked)} />
              자동 백업과 이전 자동 백업의 보관함 이동을 확인했습니다.
            </label>
          )}
          <div className="surface-actions">
            <button type="button" className="primary" disabled={saveDisabled} onClick={() => void save()}>
              {saving ? "설정 저장 중…" : "자동 백업 설정 저장"}
            </button>
          </div>
        </div>
      )}
      {status?.last_success != null && (
        <p className="muted">마지막 자동 백업: {new Date(status.last_success * 1000).toLocaleString("ko-KR")}</p>
      )}
      {status?.last_error && <p className="field-error">{status.last_error}</p>}
      {notice && (
        <p role="status" className="banner success">
          {notice}
        </p>
      )}
      {!loading && status === null && inDesktopShell && (
        <button
          type="button"
          className="secondary"
          onClick={() => {
            setLoading(true);
            void load(true);
          }}
        >
          자동 백업 설정 다시 불러오기
        </button>
      )}
      {error && <OperationErrorDialog title="자동 백업 설정 오류" text={error} onClose={() => setError("")} />}
    </details>
  );
}
