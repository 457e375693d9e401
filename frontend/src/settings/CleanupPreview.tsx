// The items one cleanup would remove, to pick from, and the trash entries it leaves with their reasons.
import { RefreshCw } from "lucide-react";
import { formatStorageBytes } from "../foundation/format";
import type { CleanupItem, CleanupSkipped } from "./storage";

interface CleanupPreviewProps {
  items: CleanupItem[];
  skipped: CleanupSkipped[];
  selected: Set<string>;
  selectedCount: number;
  selectedBytes: number;
  loading: boolean;
  working: boolean;
  shown: number;
  onToggle: (name: string) => void;
  onAll: () => void;
  onNone: () => void;
  onMore: () => void;
  onRefresh: () => void;
}

export function CleanupPreview(p: CleanupPreviewProps) {
  return (
    <div className="cleanup-preview">
      {p.loading ? (
        <p className="muted">정리 가능한 파일을 확인하고 있습니다…</p>
      ) : p.items.length > 0 ? (
        <>
          <p>
            선택 {p.selectedCount}개 · 예상 확보 용량 <strong>{formatStorageBytes(p.selectedBytes)}</strong>
          </p>
          <p className="settings-help">
            선택한 항목만 정리합니다. 예상 용량은 논리 크기이며 파일 상태가 바뀌면 적용 전에 다시 검토해야 합니다. 정리 후
            다운로드 이어받기·오프라인 사용에 영향이 있을 수 있습니다.
          </p>
          <div className="storage-actions">
            <button type="button" className="secondary" disabled={p.working} onClick={p.onAll}>
              전체 선택
            </button>
            <button type="button" className="secondary" disabled={p.working} onClick={p.onNone}>
              선택 해제
            </button>
          </div>
          <ul className="cleanup-items plain-list">
            {p.items.slice(0, p.shown).map((item) => (
              <li key={item.name}>
                <label>
                  <input
                    type="checkbox"
                    checked={p.selected.has(item.name)}
                    disabled={p.working}
                    onChange={() => p.onToggle(item.name)}
                  />
                  <span className="cleanup-name">{item.name}</span>
                  <span className="muted">{formatStorageBytes(item.bytes)}</span>
                </label>
              </li>
            ))}
          </ul>
          {p.items.length > p.shown && (
            <button type="button" className="secondary" disabled={p.working} onClick={p.onMore}>
              다음 100항목 표시 · 총 {p.items.length}개
            </button>
          )}
        </>
      ) : (
        <p className="muted">정리 가능한 파일이 없습니다.</p>
      )}
      {!p.loading && p.skipped.length > 0 && (
        <ul className="cleanup-skipped plain-list tight">
          {p.skipped.map((entry) => (
            <li key={entry.name}>
              <span className="cleanup-name">{entry.name}</span>
              <span className="muted">{entry.reason}</span>
            </li>
          ))}
        </ul>
      )}
      <div>
        <button type="button" className="text-button" disabled={p.working || p.loading} onClick={p.onRefresh}>
          <RefreshCw size={14} aria-hidden="true" />
          정리 미리보기 새로고침
        </button>
      </div>
    </div>
  );
}
