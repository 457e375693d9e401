// The status box of a running backup action: the latest progress message and its bar.
import { formatStorageBytes } from "../foundation/format";
import type { BackupProgress } from "./backups";

export function ProgressBox({ progress }: { progress: BackupProgress | null }) {
  const total = progress?.total ?? 0;
  return (
    <div className="backup-progress progress-box" role="status">
      <p>{progress ? progress.message : "데이터 보호 작업을 준비하고 있습니다…"}</p>
      <progress
        className="meter"
        aria-label="백업 복원 진행률"
        value={total !== 0 ? progress!.completed : undefined}
        max={total !== 0 ? total : undefined}
      />
      {total !== 0 && (
        <p className="muted">
          {formatStorageBytes(progress!.completed)} / {formatStorageBytes(total)}
        </p>
      )}
    </div>
  );
}
