// One backup's mods against the instance's mods now: what was added, what is missing and what
// changed under the same name.
import { GitCompare } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { modDiffSections, type BackupModDiff } from "./backups";

export interface BackupModsComparisonProps {
  instanceId: string;
  backupId: string;
  disabled: boolean;
}

export function BackupModsComparison({ instanceId, backupId, disabled }: BackupModsComparisonProps) {
  const [comparing, setComparing] = useState(false);
  const [result, setResult] = useState<BackupModDiff | null>(null);
  const [error, setError] = useState("");
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const compare = async () => {
    setResult(null);
    setError("");
    setComparing(true);
    try {
      const diff = await invokeCommand<BackupModDiff>("compare_backup_mods", { id: instanceId, backupId });
      if (alive.current) setResult(diff);
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    } finally {
      if (alive.current) setComparing(false);
    }
  };

  const sections = result ? modDiffSections(result) : [];
  return (
    <div className="backup-mods-comparison">
      <button type="button" className="secondary" disabled={comparing || disabled} onClick={() => void compare()}>
        <GitCompare size={16} aria-hidden="true" /> {comparing ? "모드 비교 중…" : "현재 모드와 비교"}
      </button>
      {error && (
        <p role="alert" className="field-error">
          {error}
        </p>
      )}
      {result && (
        <section className="backup-mods-result" aria-label="선택한 백업과 현재 모드 비교">
          <h3>선택한 백업 기록 → 비교 시점의 모드</h3>
          <p className="muted">
            mods 폴더 바로 아래 .jar 파일만 비교합니다. 비활성 파일과 하위 폴더는 제외하며, 실행 성공 여부나 오류 원인을 판정하지
            않습니다.
          </p>
          {sections.length === 0 ? (
            <p>비교 대상 모드 파일에 차이가 없습니다.</p>
          ) : (
            sections.map((section) => (
              <details key={section.label} className="backup-mods-section">
                <summary>{`${section.label} ${section.names.length}개`}</summary>
                <ul>
                  {section.names.map((name) => (
                    <li key={name}>{name}</li>
                  ))}
                </ul>
              </details>
            ))
          )}
          <button type="button" className="text-button" onClick={() => setResult(null)}>
            비교 닫기
          </button>
        </section>
      )}
    </div>
  );
}
