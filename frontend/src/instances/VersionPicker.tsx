// The Minecraft version list of the instance editor: kinds, search and the chosen version.
import { RefreshCw } from "lucide-react";
import { filterVersions, hostWaitingLine, versionKinds, type Draft, type VersionEntry, type VersionKind } from "./editor";
import { ClearSearchButton } from "../foundation/controls";

export interface VersionPickerProps {
  draft: Draft;
  versions: VersionEntry[];
  loading: boolean;
  /** The read has gone unanswered for a while: 목록 새로고침 then asks again in its place. */
  waiting?: boolean;
  error: string;
  kind: VersionKind;
  onKind: (kind: VersionKind) => void;
  search: string;
  onSearch: (text: string) => void;
  onReload: () => void;
  onVersion: (id: string) => void;
}

export function VersionPicker({ draft, versions, loading, waiting, error, kind, onKind, search, onSearch, onReload, onVersion }: VersionPickerProps) {
  const matches = filterVersions(versions, kind, search);
  const kindLabel = versionKinds.find((k) => k.kind === kind)!.label;
  const status = loading
    ? waiting
      ? hostWaitingLine
      : "공식 버전 목록을 불러오는 중…"
    : search.trim() !== ""
      ? `전체 분류 검색 · ${matches.length}개`
      : `${kindLabel} · ${matches.length}개`;
  const currentMissing = draft.version !== "" && !matches.some((v) => v.id === draft.version);
  return (
    <div className="version-picker">
      <div className="segmented" role="group" aria-label="Minecraft 버전 종류">
        {versionKinds.map((k) => (
          <button key={k.kind} type="button" aria-pressed={k.kind === kind} onClick={() => onKind(k.kind)}>
            {k.label}
          </button>
        ))}
      </div>
      <label className="search-field">
        <input
          type="search"
          aria-label="버전 검색"
          title="Minecraft 버전 검색"
          placeholder="모든 버전에서 검색 · 예: 1.21.1, potato"
          value={search}
          onChange={(e) => onSearch(e.target.value)}
        />
        <ClearSearchButton value={search} onClear={() => onSearch("")} />
      </label>
      <div className="version-status">
        <span role="status" className="muted">
          {status}
        </span>
        <button type="button" className="text-button" disabled={loading && !waiting} onClick={onReload}>
          <RefreshCw size={14} aria-hidden="true" /> 목록 새로고침
        </button>
      </div>
      {error && (
        <p role="alert" className="field-error">
          {error} 목록 새로고침으로 다시 시도해 주세요.
        </p>
      )}
      <label className="field">
        <span className="field-label">Minecraft 버전</span>
        <select size={5} name="version" required disabled={loading} value={draft.version} onChange={(e) => onVersion(e.target.value)}>
          <option value="">{loading ? "불러오는 중…" : matches.length > 0 ? "버전을 선택하세요" : "조건에 맞는 버전이 없습니다"}</option>
          {currentMissing && <option value={draft.version}>{draft.version} (현재 선택)</option>}
          {matches.map((v) => (
            <option key={v.id} value={v.id}>
              {v.label ?? v.id}
            </option>
          ))}
        </select>
      </label>
      <small className="muted">게임 버전과 아래 로더를 함께 선택하세요.</small>
    </div>
  );
}
