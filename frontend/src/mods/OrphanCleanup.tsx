// Dependencies the launcher installed by itself that no installed mod needs any more; each is
// removed only through the sheet's review of its removal plan.
import { useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { formatBytes } from "../foundation/format";
import type { InstalledMod } from "./modPlans";

interface Orphans {
  revision: string;
  items: InstalledMod[];
}

export interface OrphanCleanupProps {
  id: string;
  /** The sheet has a plan request in flight or applies one. */
  busy: boolean;
  onReview: (fileName: string, revision: string) => void;
}

export function OrphanCleanup({ id, busy, onReview }: OrphanCleanupProps) {
  const [reading, setReading] = useState(false);
  const [answer, setAnswer] = useState<Orphans | null>(null);
  const [error, setError] = useState("");
  const find = async () => {
    setReading(true);
    setError("");
    setAnswer(null);
    try {
      setAnswer(await invokeCommand<Orphans>("mod_orphans", { id }));
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setReading(false);
    }
  };
  return (
    <section className="orphan-cleanup" aria-label="남은 의존성 정리">
      <div className="orphan-head">
        <h3>남은 의존성 정리</h3>
        <button type="button" className="secondary" disabled={reading || busy} onClick={() => void find()}>
          {reading ? "의존성 확인 중…" : "정리 후보 찾기"}
        </button>
      </div>
      {error && (
        <p role="alert" className="field-error">
          {error}
        </p>
      )}
      {answer && (
        <p role="status" className="muted">
          {answer.items.length > 0
            ? "Modrinth 등록 정보상 다른 모드가 참조하지 않는 파일입니다. 제거 전에 직접 검토하세요."
            : "정리 후보가 없습니다. 이 버전부터 자동으로 설치한 의존성만 검사합니다."}
        </p>
      )}
      {answer && answer.items.length > 0 && (
        <ul className="orphan-list">
          {answer.items.map((item) => (
            <li key={item.file_name}>
              <span>{`${item.title} ${item.version} · ${item.file_name} · ${formatBytes(item.bytes ?? 0)}`}</span>
              <button
                type="button"
                className="secondary"
                aria-label={`${item.title} 정리 검토`}
                disabled={busy}
                onClick={() => onReview(item.file_name, answer.revision)}
              >
                정리 검토
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
