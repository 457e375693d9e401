// What one usage group holds directly, file by file and folder by folder, in a dialog.
import { useEffect, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import { formatStorageBytes } from "../foundation/format";

interface StorageDetails {
  items: { name: string; directory: boolean; bytes: number }[];
  truncated: boolean;
  skipped: number;
}

export function StorageDetailsDialog({ group, onClose }: { group: { id: string; label: string }; onClose: () => void }) {
  const [result, setResult] = useState<StorageDetails | null>(null);
  const [error, setError] = useState("");
  const [round, setRound] = useState(0);

  useEffect(() => {
    let current = true;
    setResult(null);
    setError("");
    invokeCommand<StorageDetails>("storage_details", { kind: group.id })
      .then((r) => current && setResult(r))
      .catch((failure) => current && setError(errorText(failure)));
    return () => {
      current = false;
    };
  }, [group.id, round]);

  return (
    <ReviewDialog title={`${group.label} 세부 사용량`} onClose={onClose}>
      <p className="settings-help">
        이 분류의 바로 아래 파일·폴더 논리 크기입니다. 링크·공유 연결은 따라가지 않습니다. 파일을 삭제하지 않는 조회입니다.
      </p>
      {error ? (
        <div role="alert">
          <p className="field-error">{error}</p>
          <button type="button" className="secondary" onClick={() => setRound((n) => n + 1)}>
            세부 조회 다시 시도
          </button>
        </div>
      ) : result === null ? (
        <p className="muted">파일·폴더 크기를 계산하는 중입니다…</p>
      ) : (
        <>
          {result.items.length === 0 ? (
            <p className="muted">표시할 파일이 없습니다.</p>
          ) : (
            <ul className="storage-details plain-list">
              {result.items.map((item) => (
                <li key={item.name}>
                  <span className="cleanup-name">{item.name}</span>
                  <span className="muted">{item.directory ? "폴더" : "파일"}</span>
                  <span>{formatStorageBytes(item.bytes)}</span>
                </li>
              ))}
            </ul>
          )}
          {result.truncated && (
            <p className="settings-help">
              일부 100항목만 표시합니다. 전체 목록은 폴더 열기로 확인하세요. 전체 사용량을 이 목록의 합계로 바꾸지 않습니다.
            </p>
          )}
          {result.skipped > 0 && <p className="settings-help">링크 또는 읽을 수 없는 항목 {result.skipped}개를 제외했습니다.</p>}
        </>
      )}
      <SurfaceActions>
        <button type="button" className="secondary" onClick={onClose}>
          닫기
        </button>
      </SurfaceActions>
    </ReviewDialog>
  );
}
